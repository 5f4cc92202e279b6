#include "library/index_file.hpp"

#include <algorithm>
#include <stdexcept>

#include "library/document_title.hpp"
#include "library/library_file.hpp"
#include "library/records_json.hpp"
#include "text/utf8.hpp"

namespace talvo {
namespace {

bool holds_only_utf8(const LibraryIndex& index) {
  const auto valid = [](const std::optional<std::string>& text) { return !text || text::is_valid_utf8(*text); };
  if (!valid(index.active_document_id)) return false;
  if (const auto& m = index.recovery_draft_v1;
      m && !(text::is_valid_utf8(m->source_saved_at) && text::is_valid_utf8(m->document_id)))
    return false;
  return std::all_of(index.documents.begin(), index.documents.end(), [&](const LibraryDocument& d) {
    return text::is_valid_utf8(d.id) && valid(d.project_id) && text::is_valid_utf8(d.title) &&
           text::is_valid_utf8(d.file_name) && valid(d.template_type) && text::is_valid_utf8(d.created_at) &&
           text::is_valid_utf8(d.updated_at) && valid(d.last_opened_at);
  });
}

}  // namespace

IndexFile::IndexFile(std::string path, os::FileSystem& fs) : path_(std::move(path)), fs_(fs) {}

IndexFile::~IndexFile() { (void)join(); }

LibraryResult<const LibraryIndex*> IndexFile::read() {
  if (known_ && known_->bytes) {
    auto same = fs_.holds_exactly(path_, *known_->bytes);
    if (!same) return fail(io_step_error("lecture de l\u2019index", path_, std::move(same.error())));
    if (*same) return &known_->records();
  }
  auto bytes = fs_.read_file(path_);
  if (!bytes) return fail(io_step_error("lecture de l\u2019index", path_, std::move(bytes.error())));
  auto parsed = parse_library_index(bytes->bytes);
  if (!parsed) return fail(LibraryError::invalid_index(std::move(parsed.error())));
  // A title stored before titles had a limit is cut as it is read: every answer and the
  // next index written then carry it cut.
  for (LibraryDocument& d : parsed->documents) d.title = within_title_limit(std::move(d.title));
  // Kept as a copy made once the parser's many small allocations are freed: the kept
  // records then sit together instead of holding pages of the parser's freed memory.
  auto kept = std::make_unique<LibraryIndex>(*parsed);
  known_ = Known{std::move(bytes->bytes), std::move(kept), nullptr, std::nullopt};
  return &known_->records();
}

const LibraryIndex* IndexFile::known() const { return known_ ? &known_->records() : nullptr; }

void IndexFile::found_valid_with(std::optional<std::string> listing) {
  if (known_) known_->valid_with_listing = std::move(listing);
}

bool IndexFile::known_valid_with(const std::optional<std::string>& listing) const {
  return known_ && listing && known_->valid_with_listing == listing;
}

std::shared_ptr<const LibraryIndex> IndexFile::share() {
  if (!known_) throw std::logic_error("no index records to lend");
  if (known_->own) known_->lent = std::move(known_->own);
  return known_->lent;
}

LibraryIndex IndexFile::Taken::records() && {
  if (auto* own = std::get_if<std::unique_ptr<LibraryIndex>>(&records_)) return std::move(**own);
  return LibraryIndex(*std::get<std::shared_ptr<const LibraryIndex>>(records_));
}

IndexFile::Taken IndexFile::take() {
  if (!known_) throw std::logic_error("no index records to take");
  Taken taken;
  if (known_->own)
    taken.records_ = std::move(known_->own);
  else
    taken.records_ = std::move(known_->lent);
  taken.valid_with_listing_ = std::move(known_->valid_with_listing);
  known_.reset();  // its records are about to no longer match its bytes
  return taken;
}

void IndexFile::know_written(std::string text, std::unique_ptr<LibraryIndex> records,
                             std::optional<std::string> listing) {
  // The text reads back as exactly these records unless the writer had to repair a text
  // that was not UTF-8; such an index is parsed again from its file at the next read.
  std::optional<std::string> bytes;
  if (holds_only_utf8(*records)) bytes = std::move(text);
  known_ = Known{std::move(bytes), std::move(records), nullptr, std::move(listing)};
}

LibraryStatus IndexFile::write(LibraryIndex records, std::optional<std::string> listing) {
  std::string text = library_index_file_text(records);
  auto written = write_library_file(fs_, path_, text);
  if (!written) return fail(std::move(written.error()));
  know_written(std::move(text), std::make_unique<LibraryIndex>(std::move(records)), std::move(listing));
  return Unit{};
}

void IndexFile::write_in_background(Taken taken, std::function<void(LibraryIndex&)> change) {
  // The write touches only the index and its own temporary and backup files, and none of
  // this object's members but the path and the disk, until `join` takes its result.
  background_ = std::async(std::launch::async, [this, taken = std::move(taken), change = std::move(change)]() mutable {
    BackgroundWrite done;
    done.valid_with_listing = std::move(taken.valid_with_listing_);
    try {
      auto records = std::make_unique<LibraryIndex>(std::move(taken).records());
      change(*records);
      done.text = library_index_file_text(*records);
      auto written = write_library_file(fs_, path_, done.text);
      done.status = written ? LibraryStatus(Unit{}) : LibraryStatus(fail(std::move(written.error())));
      done.records = std::move(records);
    } catch (const std::exception& ex) {
      done.thrown = ex.what();
    } catch (...) {
      done.thrown = "unknown failure";
    }
    return done;
  });
}

std::optional<std::string> IndexFile::join() {
  if (!background_.valid()) return std::nullopt;
  BackgroundWrite done = background_.get();
  if (!done.thrown && done.status && *done.status)
    know_written(std::move(done.text), std::move(done.records), std::move(done.valid_with_listing));
  else
    known_.reset();
  return std::move(done.thrown);
}

}  // namespace talvo
