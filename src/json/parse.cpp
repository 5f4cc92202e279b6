#include <algorithm>
#include <vector>

#include "json/json.hpp"
#include "text/utf8.hpp"

namespace talvo::json {
namespace {

// Builds the tree itself so that depth and duplicate keys are seen while reading.
class TreeBuilder {
 public:
  using number_integer_t = Value::number_integer_t;
  using number_unsigned_t = Value::number_unsigned_t;
  using number_float_t = Value::number_float_t;
  using string_t = Value::string_t;
  using binary_t = Value::binary_t;

  explicit TreeBuilder(const ParseOptions& options) : options_(options) {}

  bool null() { return put(Value(nullptr)); }
  bool boolean(bool v) { return put(Value(v)); }
  bool number_integer(number_integer_t v) { return put(Value(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(Value(v)); }
  bool number_float(number_float_t v, const string_t&) { return put(Value(v)); }
  bool string(string_t& v) { return put(Value(std::move(v))); }
  bool binary(binary_t&) { return fail_with("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(Value::object()); }
  bool start_array(std::size_t) { return open(Value::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& k) {
    Frame& frame = stack_.back();
    frame.skip_value = false;
    if (frame.value->contains(k)) {
      if (!options_.track_duplicate_keys) {
        frame.value->erase(k);  // the last one wins, in its own place
      } else {
        (*frame.value)[std::string(kDuplicateKeysMember)].push_back(k);
        frame.skip_value = true;
      }
    }
    frame.key = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    if (error_.empty()) error_ = ex.what();
    return false;
  }

  Value take() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  struct Frame {
    Value* value;
    string_t key;
    bool skip_value = false;
    int skipped_depth = 0;  // > 0 while inside a duplicate key's value
  };

  bool fail_with(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // Where the next value goes; null when it belongs to a skipped duplicate.
  Value* slot() {
    if (stack_.empty()) return &root_;
    Frame& frame = stack_.back();
    if (frame.value->is_array()) {
      frame.value->push_back(nullptr);
      return &frame.value->back();
    }
    if (frame.skip_value) return nullptr;
    return &(*frame.value)[frame.key];
  }

  bool put(Value v) {
    if (skipping_ > 0) return true;
    if (Value* target = slot()) *target = std::move(v);
    if (!stack_.empty()) stack_.back().skip_value = false;
    return true;
  }

  bool open(Value container) {
    if (stack_.size() + 1 + static_cast<std::size_t>(skipping_) > options_.max_depth)
      return fail_with("recursion limit exceeded: nesting deeper than " + std::to_string(options_.max_depth) +
                       " levels");
    if (skipping_ > 0) {
      ++skipping_;
      return true;
    }
    Value* target = slot();
    if (!target) {
      skipping_ = 1;
      return true;
    }
    *target = std::move(container);
    stack_.push_back(Frame{target, {}});
    return true;
  }

  bool close() {
    if (skipping_ > 0) {
      if (--skipping_ == 0 && !stack_.empty()) stack_.back().skip_value = false;
      return true;
    }
    stack_.pop_back();
    if (!stack_.empty()) stack_.back().skip_value = false;
    return true;
  }

  const ParseOptions& options_;
  Value root_;
  std::vector<Frame> stack_;
  int skipping_ = 0;
  std::string error_;
};

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

Result<Value, std::string> parse(std::string_view text, const ParseOptions& options) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return fail(std::string("byte-order mark before the JSON value"));
  if (std::all_of(text.begin(), text.end(), is_json_space))
    return fail(std::string("EOF while parsing a value"));
  TreeBuilder builder(options);
  // strict: anything but white space after the value is an error.
  const bool ok = Value::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  if (!ok) {
    std::string why = builder.error().empty() ? "invalid JSON" : builder.error();
    if (why.find("expected end of input") != std::string::npos) why = "trailing characters: " + why;
    return fail(std::move(why));
  }
  return builder.take();
}

std::string describe(const Value& value) {
  switch (value.type()) {
    case Value::value_t::null:
      return "null";
    case Value::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Value::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Value::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Value::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Value::value_t::string:
      // The page's strings may be any size; an error text repeats only their start.
      return "string " + Value(text::shortened(value.get_ref<const std::string&>()))
                             .dump(-1, ' ', false, Value::error_handler_t::replace);
    case Value::value_t::array:
      return "sequence";
    case Value::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace talvo::json
