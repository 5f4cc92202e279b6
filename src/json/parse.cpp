#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "text/ascii.hpp"
#include "text/random.hpp"
#include "text/siphash.hpp"
#include "text/utf8.hpp"

namespace talvo::json {
namespace {

// Objects past this many members find their keys through a hash set instead of a scan,
// so that an object of any size is read in linear time.
constexpr std::size_t kScannedMembers = 16;

// Object keys are hashed under a key drawn once per process, so that no message can be
// built whose keys share a bucket, as it can for a hash that anyone can compute (each key
// would then be compared with every earlier one). Without the system's random source, the
// clock and an address still keep it unknown from outside.
const std::array<std::uint64_t, 2>& key_hash_seed() {
  static const std::array<std::uint64_t, 2> seed = [] {
    std::array<std::uint64_t, 2> bits{};
    if (!text::random_bytes(bits.data(), sizeof bits)) {
      bits[0] ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      bits[1] ^= reinterpret_cast<std::uintptr_t>(&bits) * 0x9e3779b97f4a7c15ull;
    }
    return bits;
  }();
  return seed;
}

std::size_t key_hash(std::string_view key) {
  const auto& [k0, k1] = key_hash_seed();
  text::SipHash13 hash(k0, k1);
  hash.update(key);
  return static_cast<std::size_t>(hash.finish());
}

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
    if (skipping_ > 0) return true;
    Frame& frame = stack_.back();
    Members& members = frame.value->get_ref<Value::object_t&>();
    // The member is added first, so that the set compares keys that are all in place.
    members.Members::Container::emplace_back(std::move(k), nullptr);
    const std::size_t added = members.size() - 1;
    const std::optional<std::size_t> earlier = frame.keys.add(members, added, options_.key_probes);
    if (!earlier) {
      frame.pending = &members.back().second;
      return true;
    }
    std::string repeated = members.back().first;
    members.pop_back();
    if (!options_.track_duplicate_keys) {
      frame.pending = &member(members, *earlier).second;  // the last value wins, in the key's first place
    } else {
      note_duplicate(frame, members, std::move(repeated));
      frame.pending = nullptr;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    if (error_.empty()) error_ = ex.what();
    return false;
  }

  Value take() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  using Members = Value::object_t;

  // The member at a position (the map's own [] looks a key up).
  static Members::value_type& member(Members& members, std::size_t i) {
    return static_cast<Members::Container&>(members)[i];
  }
  static const Members::value_type& member(const Members& members, std::size_t i) {
    return static_cast<const Members::Container&>(members)[i];
  }

  // The keys of one object, as positions of its members.
  class KeySet {
   public:
    // The position of an earlier member with the key of member `added`, else nothing (and
    // the key is now known). `probes`, when given, counts the earlier keys looked at.
    std::optional<std::size_t> add(const Members& members, std::size_t added, std::size_t* probes) {
      const std::string& key = member(members, added).first;
      if (!set_) {
        if (probes) *probes += added;
        for (std::size_t i = 0; i < added; ++i)
          if (i != marker_ && member(members, i).first == key) return i;
        if (added < kScannedMembers) return std::nullopt;
        set_ = std::make_unique<Set>(added * 2, Hash{&members}, Equal{&members});
        for (std::size_t i = 0; i < added; ++i)
          if (i != marker_) set_->insert(i);
      }
      // The insert walks the key's whole bucket.
      if (probes) *probes += set_->bucket_size(set_->bucket(added));
      const auto [at, inserted] = set_->insert(added);
      if (inserted) return std::nullopt;
      return *at;
    }
    // The member at `position` is the duplicates marker, which no key read can equal.
    void set_marker(std::size_t position) { marker_ = position; }

   private:
    struct Hash {
      const Members* members;
      std::size_t operator()(std::size_t i) const { return key_hash(member(*members, i).first); }
    };
    struct Equal {
      const Members* members;
      bool operator()(std::size_t a, std::size_t b) const { return member(*members, a).first == member(*members, b).first; }
    };
    using Set = std::unordered_set<std::size_t, Hash, Equal>;
    std::unique_ptr<Set> set_;
    std::size_t marker_ = static_cast<std::size_t>(-1);
  };

  struct Frame {
    Value* value;
    // Where the value after the last key goes; null while a duplicate's value is skipped.
    Value* pending = nullptr;
    KeySet keys;
    std::optional<std::size_t> duplicates_at;  // the marker member, once a key repeated
  };

  bool fail_with(std::string message) {
    error_ = std::move(message);
    return false;
  }

  void note_duplicate(Frame& frame, Members& members, std::string key) {
    if (!frame.duplicates_at) {
      members.Members::Container::emplace_back(std::string(kDuplicateKeysMember), Value::array());
      frame.duplicates_at = members.size() - 1;
      frame.keys.set_marker(*frame.duplicates_at);
    }
    member(members, *frame.duplicates_at).second.push_back(std::move(key));
  }

  // Where the next value goes; null when it belongs to a skipped duplicate.
  Value* slot() {
    if (stack_.empty()) return &root_;
    Frame& frame = stack_.back();
    if (frame.value->is_array()) {
      frame.value->push_back(nullptr);
      return &frame.value->back();
    }
    return std::exchange(frame.pending, nullptr);
  }

  bool put(Value v) {
    if (skipping_ > 0) return true;
    if (Value* target = slot()) *target = std::move(v);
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
    stack_.push_back(Frame{.value = target, .pending = nullptr, .keys = {}, .duplicates_at = std::nullopt});
    return true;
  }

  bool close() {
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    stack_.pop_back();
    return true;
  }

  const ParseOptions& options_;
  Value root_;
  std::vector<Frame> stack_;
  int skipping_ = 0;
  std::string error_;
};

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The code unit of the escape \uXXXX at `text[at]`, or nothing when none starts there.
std::optional<unsigned> escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = text::hex_digit_value(text[i]);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// `text` with every escaped surrogate that is not half of a pair written as \ufffd (the
// same length), or nothing when it holds none. Every backslash of valid JSON begins an
// escape inside a string, so escapes are found without following the strings.
std::optional<std::string> lone_surrogates_replaced(std::string_view text) {
  std::optional<std::string> replaced;
  for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at)) {
    const std::optional<unsigned> unit = escaped_unit(text, at);
    if (!unit) {
      at += 2;  // a two-character escape, or an error the reader reports
      continue;
    }
    if (is_high_surrogate(*unit)) {
      const std::optional<unsigned> next = escaped_unit(text, at + 6);
      if (next && is_low_surrogate(*next)) {
        at += 12;
        continue;
      }
    }
    if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) {
      if (!replaced) replaced.emplace(text);
      replaced->replace(at + 2, 4, "fffd");
    }
    at += 6;
  }
  return replaced;
}

// A reader of well-formed JSON for the common case, much faster than nlohmann's on long
// strings (a page's whole document): runs of plain bytes are copied at once. It feeds the
// same tree builder; at the first thing it does not take (any error, a number with a
// fraction or an exponent, one too long for 64 bits) it gives up, and the text is read
// again by nlohmann's reader, whose values and error texts are the program's.
class QuickReader {
 public:
  QuickReader(std::string_view text, TreeBuilder& builder) : text_(text), builder_(builder) {}

  // True when the whole text was read into the builder.
  bool read() {
    skip_space();
    if (!value()) return false;
    skip_space();
    return at_ == text_.size();
  }

 private:
  bool value() {
    // Nesting is handled without recursion: each open container is one entry of `open`.
    std::vector<char> open;
    for (;;) {
      skip_space();
      if (at_ == text_.size()) return false;
      const char c = text_[at_];
      if (c == '{' || c == '[') {
        ++at_;
        if (!(c == '{' ? builder_.start_object(static_cast<std::size_t>(-1))
                       : builder_.start_array(static_cast<std::size_t>(-1))))
          return false;
        open.push_back(c);
        skip_space();
        if (at_ < text_.size() && text_[at_] == (c == '{' ? '}' : ']')) {
          ++at_;
          open.pop_back();
          if (!(c == '{' ? builder_.end_object() : builder_.end_array())) return false;
        } else if (c == '{') {
          if (!key()) return false;
          continue;
        } else {
          continue;
        }
      } else if (!scalar()) {
        return false;
      }
      // After a value: a comma and the next member, or the container's end.
      for (;;) {
        if (open.empty()) return true;
        skip_space();
        if (at_ == text_.size()) return false;
        const char next = text_[at_++];
        if (next == ',') {
          if (open.back() == '{' && !key()) return false;
          break;
        }
        if (next != (open.back() == '{' ? '}' : ']')) return false;
        const bool object = open.back() == '{';
        open.pop_back();
        if (!(object ? builder_.end_object() : builder_.end_array())) return false;
      }
    }
  }

  // A member's key and its colon.
  bool key() {
    skip_space();
    std::string k;
    if (at_ == text_.size() || text_[at_] != '"' || !string(k) || !builder_.key(k)) return false;
    skip_space();
    return at_ < text_.size() && text_[at_++] == ':';
  }

  bool scalar() {
    const char c = text_[at_];
    if (c == '"') {
      std::string v;
      return string(v) && builder_.string(v);
    }
    if (literal("true")) return builder_.boolean(true);
    if (literal("false")) return builder_.boolean(false);
    if (literal("null")) return builder_.null();
    return integer();
  }

  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // -?(0|[1-9][0-9]*), at most 18 digits: always within 64 bits.
  bool integer() {
    const bool negative = text_[at_] == '-';
    if (negative) ++at_;
    const std::size_t digits = at_;
    while (at_ < text_.size() && (text_[at_] >= '0' && text_[at_] <= '9')) ++at_;
    const std::size_t count = at_ - digits;
    if (count == 0 || count > 18 || (count > 1 && text_[digits] == '0')) return false;
    if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) return false;
    std::uint64_t magnitude = 0;
    for (std::size_t i = digits; i < at_; ++i) magnitude = magnitude * 10 + static_cast<unsigned>(text_[i] - '0');
    if (negative) return builder_.number_integer(-static_cast<Value::number_integer_t>(magnitude));
    return builder_.number_unsigned(magnitude);
  }

  // A string from its opening quote; its text well-formed UTF-8 with the escapes resolved.
  bool string(std::string& out) {
    ++at_;
    // A long string is given its room at once rather than grown and copied as it is read.
    if (const std::size_t end = closing_quote(); end - at_ > kReservedAbove) out.reserve(end - at_);
    for (;;) {
      const std::size_t run = at_;
      while (at_ < text_.size() && is_plain(text_[at_])) ++at_;
      out.append(text_.data() + run, at_ - run);
      if (at_ == text_.size()) return false;
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c == '\\') {
        if (!escape(out)) return false;
      } else if (c >= 0x80) {
        char32_t ignored;
        const std::size_t length = text::decode_utf8(text_, at_, ignored);
        if (length == 0) return false;
        out.append(text_.data() + at_, length);
        at_ += length;
      } else {
        return false;  // a control character
      }
    }
  }

  static constexpr std::size_t kReservedAbove = 4096;

  // Where the string begun before `at_` ends (an upper bound of its length), or the end of
  // the text.
  std::size_t closing_quote() const {
    for (std::size_t quote = at_;; ++quote) {
      quote = text_.find('"', quote);
      if (quote == std::string_view::npos) return text_.size();
      std::size_t backslashes = 0;
      while (quote - backslashes > at_ && text_[quote - backslashes - 1] == '\\') ++backslashes;
      if (backslashes % 2 == 0) return quote;
    }
  }

  static bool is_plain(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
  }

  bool escape(std::string& out) {
    if (at_ + 1 >= text_.size()) return false;
    const char kind = text_[at_ + 1];
    at_ += 2;
    switch (kind) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    at_ -= 2;
    const std::optional<unsigned> unit = escaped_unit(text_, at_);
    if (!unit) return false;
    at_ += 6;
    unsigned code = *unit;
    if (is_low_surrogate(code)) return false;
    if (is_high_surrogate(code)) {
      const std::optional<unsigned> low = escaped_unit(text_, at_);
      if (!low || !is_low_surrogate(*low)) return false;
      at_ += 6;
      code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
    }
    append_utf8(out, code);
    return true;
  }

  static void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  void skip_space() {
    while (at_ < text_.size() && is_json_space(text_[at_])) ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  TreeBuilder& builder_;
};

}  // namespace

Result<Value, std::string> parse(std::string_view text, const ParseOptions& options) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return fail(std::string("byte-order mark before the JSON value"));
  if (std::all_of(text.begin(), text.end(), is_json_space))
    return fail(std::string("EOF while parsing a value"));
  std::optional<std::string> repaired;
  if (options.replace_lone_surrogates && (repaired = lone_surrogates_replaced(text))) text = *repaired;
  {
    const std::size_t probes_before = options.key_probes ? *options.key_probes : 0;
    TreeBuilder quick(options);
    if (QuickReader(text, quick).read()) return quick.take();
    if (options.key_probes) *options.key_probes = probes_before;
  }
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
