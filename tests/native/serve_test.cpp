/*
 * Checks how the pages and scripts built into the program are served: a request path is resolved
 * to a key of the asset table, and the Brotli data under that key is decompressed and given a
 * content type. A small table made by the fixture covers the path rules. The assets really
 * embedded are then used to check that the content security policy names the digest of the script
 * the page loads.
 */
#include "serve.hpp"

#include <brotli/encode.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "app_context.hpp"

namespace talvo {
namespace {

std::vector<std::uint8_t> compress(std::string_view text) {
  // `size` goes in as the room available and comes back as the length written, so the buffer
  // starts at the worst case and is cut down afterwards.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

class ServeTest : public ::testing::Test {
 protected:
  // Both lists of keys are in the same order, so that blobs_[i] is the content of keys[i]. Each
  // body names its own key, which lets a test tell which asset was served.
  ServeTest() {
    for (const char* key : {"/index.html", "/about.html", "/guide/index.html", "/assets/app.js", "/a b.css",
                            "/logo.webp"})
      blobs_.push_back(compress(std::string("content of ") + key));
    const char* keys[] = {"/index.html", "/about.html", "/guide/index.html", "/assets/app.js", "/a b.css", "/logo.webp"};
    for (std::size_t i = 0; i < blobs_.size(); ++i) entries_.push_back({keys[i], blobs_[i]});
    table_ = {entries_, "sha256-test"};
  }
  // The compressed bytes and the entries are kept as members so that they last as long as the
  // table made from them.
  std::vector<std::vector<std::uint8_t>> blobs_;
  std::vector<AssetEntry> entries_;
  AssetTable table_;
};

TEST_F(ServeTest, ResolvesRequestPaths) {
  struct Case {
    const char* path;
    const char* key;
  };
  // A path may match a key as it is, with ".html" added, or as a folder with its index.html.
  // Escapes are decoded first: %61 is "a", so "/%61ssets/app.js" finds "/assets/app.js". A broken
  // escape or an unknown path, "/../../etc/passwd" included, gets the main page and not an error.
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index", "/index.html"},
      {"/index.html", "/index.html"},
      {"/about", "/about.html"},
      {"/about/", "/about.html"},
      {"/guide", "/guide/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/a%20b.css", "/a b.css"},
      {"/%61ssets/app.js", "/assets/app.js"},
      {"/missing/file.png", "/index.html"},
      {"/%zz", "/index.html"},
      {"/%2", "/index.html"},
      {"/assets/app.js%", "/index.html"},
      {"/../../etc/passwd", "/index.html"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_asset_key(table_, c.path), c.key) << c.path;
}

TEST_F(ServeTest, DecompressesEachResponseAndTypesIt) {
  auto file = serve_asset(table_, "/assets/app.js");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->body, "content of /assets/app.js");
  EXPECT_EQ(file->content_type, "text/javascript; charset=utf-8");
  EXPECT_FALSE(file->is_html);
  // An unknown path resolves to /index.html, so it is served as a page with success.
  auto page = serve_asset(table_, "/nowhere");
  ASSERT_TRUE(page.ok());
  EXPECT_TRUE(page->is_html);
  // The type follows from the ending alone: some of these paths are not in the table.
  EXPECT_EQ(content_type_for("/logo.webp"), "image/webp");
  EXPECT_EQ(content_type_for("/x.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_for("/x.css"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/lora-latin-400-normal-DnxXpLNu.woff2"), "font/woff2");
}

TEST(AnswersAheadTest, GoAtTheStartOfTheHeadWithNoTextThatEndsTheBlock) {
  const std::string page = "<!doctype html><html><head><title>T</title></head><body></body></html>";
  EXPECT_EQ(with_answers_ahead(page, R"({"a":{"ok":"</script><!-- <b>"}})"),
            "<!doctype html><html><head>"
            R"(<script type="application/json" id="talvo-answers">{"a":{"ok":"\u003c/script>\u003c!-- \u003cb>"}}</script>)"
            "<title>T</title></head><body></body></html>");
  // Without a head there is nowhere to put them: the page asks for itself.
  EXPECT_EQ(with_answers_ahead("<p>no head</p>", R"({"a":{"ok":1}})"), "<p>no head</p>");
}

TEST(BrotliTest, CorruptDataIsAnErrorNotACrash) {
  const std::vector<std::uint8_t> garbage = {0x1b, 0xff, 0xff, 0x00, 0x12, 0x34};
  EXPECT_FALSE(brotli_decompress(garbage).ok());
  // Half of a valid stream: what is there decodes, but the end never comes. Running out of input
  // must count as an error and not as a short result.
  auto truncated = compress(std::string(5000, 'x') + "tail");
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(brotli_decompress(truncated).ok());
}

// A script's digest as the policy names it: "sha256-" and the base64 of its SHA-256.
std::string sha256_source(const std::string& bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  // In: the size of the buffer. Out: the bytes written, 32 for SHA-256.
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* b64 = g_base64_encode(digest, length);
  std::string out = std::string("sha256-") + b64;
  // GLib allocated the text, so it is freed with g_free, after `out` has taken its copy.
  g_free(b64);
  return out;
}

// The digest above is checked against known vectors, so that the policy's is not checked
// only against the same computation.
TEST(EmbeddedPageTest, DigestsFollowTheKnownVectors) {
  EXPECT_EQ(sha256_source(""), "sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
  // FIPS 180-2's "abc": ba7816bf 8f01cfea 414140de 5dae2223 b00361a3 96177a9c b410ff61 f20015ad.
  EXPECT_EQ(sha256_source("abc"), "sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
  EXPECT_EQ(sha256_source(std::string(1000000, 'a')), "sha256-zcduXJkU+5KBocfihNc+Z/GAmkiklyAOBG05zMcRLNA=");
}

TEST(EmbeddedPageTest, PolicyCarriesTheDigestOfTheServedScript) {
  auto context = build_app_context(embedded_assets(), os::posix_file_system());
  ASSERT_TRUE(context.ok()) << context.error();
  auto page = serve_asset(context->assets, "/");
  ASSERT_TRUE(page.ok());
  std::smatch match;
  // The script's name is read from the page instead of written here, because it may change with
  // each build. `match` points into page->body, so `page` must outlive it.
  ASSERT_TRUE(std::regex_search(page->body, match, std::regex(R"(<script type="module"[^>]*src="([^"]+)\")")))
      << page->body;
  auto script = serve_asset(context->assets, match[1].str());
  ASSERT_TRUE(script.ok());
  EXPECT_EQ(script->content_type, "text/javascript; charset=utf-8");
  // The digest is taken over the decompressed script, the bytes the browser hashes. One byte of
  // difference and the policy would no longer match it.
  EXPECT_EQ(context->served_content_security_policy(),
            "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
            "connect-src 'none'; script-src 'self' '" +
                sha256_source(script->body) + "'");
  EXPECT_EQ(context->default_icon.width, 16u);
  // 16 by 16 pixels with 4 values each make 1024.
  EXPECT_EQ(context->default_icon.pixels.size(), 1024u);
}

}  // namespace
}  // namespace talvo
