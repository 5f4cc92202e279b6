#pragma once
// The names the export dialog proposes and the path it finally writes.
#include <string>
#include <string_view>

namespace talvo {

// The stem of `source_name` read as a Windows path (slash or backslash between folders),
// followed by "." and `extension`; "Document" stands in for a missing or blank stem.
std::string suggested_export_name(std::string_view source_name, std::string_view extension);

// `path` whose file-name extension equals `extension` ignoring ASCII case, else `path`
// with its extension replaced by (or, when it has none, extended with) `extension`.
std::string corrected_export_path(std::string_view path, std::string_view extension);

}  // namespace talvo
