// Build tool: turns the built page (web/dist) into a compiled-in, Brotli-compressed table
// with the SHA-256 digest of its one module script, and compiles other files in as bytes.
//
//   talvo_embed assets <dist-folder> <out.cpp>
//   talvo_embed bytes <function-name> <input-file> <out.cpp>
//
// Fails (exit 1, reason on stderr) when index.html is missing, holds an inline script,
// has zero or several module scripts, or names a local file that is not there.
#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Failure {
  std::string message;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"cannot read " + path.string()};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

struct Tag {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::size_t end = 0;  // offset just after '>'

  std::optional<std::string> attribute(const std::string& key) const {
    for (const auto& [k, v] : attributes)
      if (k == key) return v;
    return std::nullopt;
  }
};

// A small tag reader: enough for the page Vite writes, strict enough to refuse surprises.
std::vector<Tag> read_tags(const std::string& html) {
  std::vector<Tag> tags;
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string::npos) {
    if (html.compare(i, 4, "<!--") == 0) {
      const std::size_t close = html.find("-->", i);
      if (close == std::string::npos) throw Failure{"index.html: unterminated comment"};
      i = close + 3;
      continue;
    }
    std::size_t j = i + 1;
    if (j < html.size() && (html[j] == '/' || html[j] == '!')) {
      i = html.find('>', j);
      if (i == std::string::npos) break;
      continue;
    }
    Tag tag;
    while (j < html.size() && (std::isalnum(static_cast<unsigned char>(html[j])) || html[j] == '-')) tag.name += html[j++];
    tag.name = lower(tag.name);
    while (j < html.size() && html[j] != '>') {
      if (std::isspace(static_cast<unsigned char>(html[j])) || html[j] == '/') {
        ++j;
        continue;
      }
      std::string key;
      while (j < html.size() && !std::isspace(static_cast<unsigned char>(html[j])) && html[j] != '=' &&
             html[j] != '>' && html[j] != '/')
        key += html[j++];
      std::string value;
      if (j < html.size() && html[j] == '=') {
        ++j;
        if (j < html.size() && (html[j] == '"' || html[j] == '\'')) {
          const char quote = html[j++];
          const std::size_t close = html.find(quote, j);
          if (close == std::string::npos) throw Failure{"index.html: unterminated attribute"};
          value = html.substr(j, close - j);
          j = close + 1;
        } else {
          while (j < html.size() && !std::isspace(static_cast<unsigned char>(html[j])) && html[j] != '>')
            value += html[j++];
        }
      }
      tag.attributes.emplace_back(lower(key), value);
    }
    tag.end = j + 1;
    tags.push_back(tag);
    i = j;
  }
  return tags;
}

bool is_local_reference(const std::string& ref) {
  if (ref.empty() || ref[0] == '#') return false;
  const auto colon = ref.find(':');
  const auto slash = ref.find('/');
  return colon == std::string::npos || (slash != std::string::npos && slash < colon);
}

fs::path local_file(const fs::path& dist, std::string ref) {
  ref = ref.substr(0, ref.find_first_of("?#"));
  while (!ref.empty() && ref[0] == '/') ref.erase(0, 1);
  return dist / ref;
}

// Checks index.html and returns the module script's path.
fs::path check_page(const fs::path& dist) {
  const fs::path index = dist / "index.html";
  if (!fs::is_regular_file(index)) throw Failure{"missing index.html in " + dist.string()};
  const std::string html = read_file(index);
  const std::vector<Tag> tags = read_tags(html);
  std::vector<std::string> modules;
  for (const Tag& tag : tags) {
    if (tag.name == "script") {
      const auto src = tag.attribute("src");
      const std::size_t close = lower(html).find("</script", tag.end);
      const std::string body = close == std::string::npos ? "" : html.substr(tag.end, close - tag.end);
      const bool blank = std::all_of(body.begin(), body.end(), [](unsigned char c) { return std::isspace(c); });
      if (!src || !blank) throw Failure{"index.html holds an inline script"};
      if (tag.attribute("type") != std::optional<std::string>("module"))
        throw Failure{"index.html: script " + *src + " is not a module script"};
      modules.push_back(*src);
    }
    for (const char* key : {"src", "href"}) {
      const auto ref = tag.attribute(key);
      if (ref && is_local_reference(*ref) && !fs::is_regular_file(local_file(dist, *ref)))
        throw Failure{"index.html names a missing file: " + *ref};
    }
  }
  if (modules.empty()) throw Failure{"index.html has no module script"};
  if (modules.size() > 1) throw Failure{"index.html has several module scripts"};
  return local_file(dist, modules.front());
}

std::string sha256_source(const std::string& bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* b64 = g_base64_encode(digest, length);
  std::string out = std::string("sha256-") + b64;
  g_free(b64);
  return out;
}

std::string brotli(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw Failure{"brotli compression failed"};
  out.resize(size);
  return out;
}

void write_array(std::ostream& out, const std::string& name, const std::string& bytes) {
  out << "alignas(16) const std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out << "\n";
    out << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
  }
  if (bytes.empty()) out << "0";
  out << "\n};\n";
}

std::string cpp_string(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void write_if_changed(const fs::path& path, const std::string& text) {
  if (fs::exists(path) && read_file(path) == text) return;
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw Failure{"cannot write " + path.string()};
}

void embed_assets(const fs::path& dist, const fs::path& out_path) {
  const fs::path script = check_page(dist);
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dist))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());

  std::ostringstream out;
  out << "// Generated by talvo_embed from the built page. Do not edit.\n"
      << "#include \"assets.hpp\"\n\nnamespace talvo {\nnamespace {\n";
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < files.size(); ++i) {
    keys.push_back("/" + fs::relative(files[i], dist).generic_string());
    write_array(out, "file" + std::to_string(i), brotli(read_file(files[i])));
  }
  out << "const AssetEntry kEntries[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i)
    out << "  {" << cpp_string(keys[i]) << ", file" << i << "},\n";
  out << "};\n}  // namespace\n\nAssetTable embedded_assets() {\n  return {kEntries, "
      << cpp_string(sha256_source(read_file(script))) << "};\n}\n\n}  // namespace talvo\n";
  write_if_changed(out_path, out.str());
}

void embed_bytes(const std::string& function, const fs::path& input, const fs::path& out_path) {
  std::ostringstream out;
  out << "// Generated by talvo_embed. Do not edit.\n#include \"assets.hpp\"\n\nnamespace talvo {\nnamespace {\n";
  write_array(out, "bytes", read_file(input));
  out << "}  // namespace\n\nstd::span<const std::uint8_t> " << function << "() { return bytes; }\n\n}  // namespace talvo\n";
  write_if_changed(out_path, out.str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 3 && args[0] == "assets") {
      embed_assets(args[1], args[2]);
    } else if (args.size() == 4 && args[0] == "bytes") {
      embed_bytes(args[1], args[2], args[3]);
    } else {
      std::cerr << "usage: talvo_embed assets <dist> <out.cpp> | bytes <function> <file> <out.cpp>\n";
      return 2;
    }
  } catch (const Failure& failure) {
    std::cerr << "talvo_embed: " << failure.message << "\n";
    return 1;
  } catch (const std::exception& ex) {
    std::cerr << "talvo_embed: " << ex.what() << "\n";
    return 1;
  }
  return 0;
}
