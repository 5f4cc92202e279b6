/*
 * Drives the bridge from posted JSON text to the answered envelope, with fakes that record what
 * reaches the host and the link opener. Two fixtures extend a base one: the first counts handler
 * runs for messages cut in parts, the second puts a MessageQueue in front of a bridge. The queue
 * tests run its main-thread tasks by hand on the test thread and hold a command at a gate, so
 * order and threads are observed without sleeping. An answer is an envelope with either "ok" or
 * "err", and a refusal is an "err" that holds a plain string.
 */
#include "bridge.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "json/json.hpp"

namespace talvo {
namespace {

constexpr std::string_view kPage = "talvo://localhost/";

// Stands in for the window: calls are only noted, so a test can tell a refused message from one
// that reached the host.
class RecordingHost final : public PlatformHost {
 public:
  std::string engine_version() const override { return "2.50.1"; }
  void set_window_title(const std::string& title) override { titles.push_back(title); }
  void destroy_window_soon() override { ++destroys; }
  void set_spell_checking_language(const std::string& locale) override { spelling.push_back(locale); }

  std::vector<std::string> titles;
  std::vector<std::string> spelling;
  int destroys = 0;
};

// Holds no allow list of its own, so whatever lands in `opened` was let through by the bridge. A
// URL containing "fails" gives an error instead and is not recorded.
class RecordingOpener final : public UrlOpener {
 public:
  Status<std::string> open(std::string_view url) override {
    if (url.find("fails") != std::string_view::npos) return fail(std::string("no handler for it"));
    opened.emplace_back(url);
    return Unit{};
  }
  std::vector<std::string> opened;
};

// The version is what the `app_version` call must answer, and the three strings are the links that
// `open_url` may let out: two pages and the mail address without its "mailto:".
AppContext test_context() {
  AppContext context;
  context.package.version = "0.1.0";
  context.urls = {"https://orvane.studio/", "https://orvane.studio/talvo/privacy/", "retours@orvane.studio"};
  return context;
}

class BridgeTest : public ::testing::Test {
 protected:
  // This body runs after `bridge_` is built, so the bridge has to reach the opener through
  // `platform_` itself; a copy taken at construction would lack it.
  BridgeTest() { platform_.urls = &opener_; }

  // The envelope of one message from the program's own page, parsed.
  json::Value post(std::string_view message, std::string_view page = kPage) {
    const std::string text = bridge_.answer(page, message);
    auto parsed = json::parse(text);
    EXPECT_TRUE(parsed.ok()) << text;
    // Text that does not parse has already failed the test; the null value returned then is no
    // refusal either, so callers do not mistake it for one.
    return parsed ? *parsed : json::Value();
  }

  // Members are built in this order and destroyed in reverse, so what the bridge is given exists
  // before it and outlives it.
  AppContext context_ = test_context();
  StateRegistry states_;
  Platform platform_;
  RecordingHost host_;
  RecordingOpener opener_;
  Bridge bridge_{context_, states_, platform_, dispatch_command, host_};
};

// Strict on purpose: exactly one key, and a string under it. A command's own rejection with an
// object, such as {"err":{"code":...}}, does not count.
bool is_refusal(const json::Value& envelope) {
  return envelope.is_object() && envelope.size() == 1 && envelope.contains("err") && envelope["err"].is_string();
}

TEST_F(BridgeTest, AnswersEveryMessageWithOneEnvelope) {
  struct Case {
    std::string message;
    std::string expected;  // the whole envelope, or "" for a plain-string refusal naming `named`
    std::string named = "";
  };
  // The refused names differ from a real one by a capital, a trailing space or hyphens, so names
  // must match exactly. Missing or null arguments are accepted by a call that needs none, while a
  // call that needs one names it in backquotes.
  const Case cases[] = {
      {R"({"kind":"command","name":"get_app_info","args":{}})", R"({"ok":{"os":"linux","arch":"x86_64"}})"},
      {R"({"kind":"command","name":"get_app_info"})", R"({"ok":{"os":"linux","arch":"x86_64"}})"},
      {R"({"kind":"command","name":"get_app_info","args":[1,{"x":2}],"extra":true})",
       R"({"ok":{"os":"linux","arch":"x86_64"}})"},
      {R"({"kind":"platform","name":"app_version","args":{}})", R"({"ok":"0.1.0"})"},
      {R"({"kind":"platform","name":"platform_version","args":{}})", R"({"ok":"2.50.1"})"},
      {R"({"kind":"platform","name":"set_title","args":{"title":"Notes.md — Talvo"}})", R"({"ok":null})"},
      {R"({"kind":"platform","name":"listen_close","args":{}})", R"({"ok":null})"},
      {R"({"kind":"platform","name":"set_spell_checking_language","args":{"locale":"en"}})", R"({"ok":null})"},
      {R"({"kind":"command","name":"Get_app_info","args":{}})", "", "Get_app_info"},
      {R"({"kind":"command","name":"get_app_info ","args":{}})", "", "get_app_info "},
      {R"({"kind":"command","name":"get-app-info","args":{}})", "", "get-app-info"},
      {R"({"kind":"command","name":"open_recent_document","args":{}})", "", "`path`"},
      {R"({"kind":"command","name":"open_recent_document","args":null})", "", "open_recent_document"},
      {R"({"kind":"platform","name":"maximize","args":{}})", "", "maximize"},
      {R"({"kind":"platform","name":"set_title","args":{"title":5}})", "", "`title`"},
      {R"({"kind":"platform","name":"open_url","args":{}})", "", "`url`"},
      {R"({"kind":"platform","name":"set_spell_checking_language","args":{}})", "", "`locale`"},
      {R"({"kind":"other","name":"get_app_info","args":{}})", "", "other"},
      {R"({"kind":"command","args":{}})", ""},
      {R"({"kind":5,"name":"get_app_info"})", ""},
      {R"({"kind":"command","name":["get_app_info"]})", ""},
      {"[1]", ""},
      {"null", ""},
      {"not json", ""},
      {"", ""},
      {R"({"kind":"command","name":"get_app_info"} trailing)", ""},
  };
  for (const Case& c : cases) {
    const json::Value answer = post(c.message);
    if (!c.expected.empty()) {
      // The expected text is parsed and dumped again, so only the value counts and not how the
      // table spells it.
      EXPECT_EQ(answer.dump(), json::Value::parse(c.expected).dump()) << c.message;
      continue;
    }
    // Stops the test here, because the search below reads "err" as a string.
    ASSERT_TRUE(is_refusal(answer)) << c.message << " → " << answer.dump();
    if (!c.named.empty()) {
      EXPECT_NE(answer["err"].get<std::string>().find(c.named), std::string::npos) << answer.dump();
    }
  }
  // One title, although two `set_title` messages were posted: the one with the number 5 was
  // refused before it reached the host.
  EXPECT_EQ(host_.titles, std::vector<std::string>{"Notes.md — Talvo"});
  EXPECT_EQ(host_.spelling, std::vector<std::string>{"en"});
  EXPECT_TRUE(bridge_.close_listened());
}

// Posts both kinds of message from foreign pages, since a command goes to the handler and a
// platform call to the host; the counter and the recorded titles show that neither was reached.
TEST_F(BridgeTest, RunsNothingForADocumentOffTheProgramsOrigin) {
  int handled = 0;
  Bridge bridge(
      context_, states_, platform_,
      [&](const CommandCall& call, StateRegistry& s, Platform& p) {
        // Counted before dispatching, so even a call that ends in a refusal would show.
        ++handled;
        return dispatch_command(call, s, p);
      },
      host_);
  const std::string title = R"({"kind":"platform","name":"set_title","args":{"title":"x"}})";
  const std::string command = R"({"kind":"command","name":"get_app_info","args":{}})";
  // Near misses of the real origin: a longer host that starts with "localhost", another host, the
  // empty string, and a path that merely contains the origin.
  for (std::string_view page : {"https://orvane.studio/", "talvo://localhost.evil/", "talvo://other/", "",
                                "file:///talvo://localhost/", "about:blank"}) {
    for (const std::string& message : {title, command}) {
      const auto answer = json::parse(bridge.answer(page, message));
      ASSERT_TRUE(answer.ok());
      EXPECT_TRUE(is_refusal(*answer)) << page;
    }
  }
  EXPECT_EQ(handled, 0);
  EXPECT_TRUE(host_.titles.empty());
  for (std::string_view page : {"talvo://localhost/", "talvo://localhost", "talvo://localhost/index.html#x"})
    EXPECT_EQ(bridge.answer(page, command), R"({"ok":{"os":"linux","arch":"x86_64"}})") << page;
  // Three accepted pages with one command each, and still nothing from the foreign ones.
  EXPECT_EQ(handled, 3);
}

TEST_F(BridgeTest, AMessageThatIsNotATextIsRefused) {
  // An empty optional stands for a posted value that is not text; it still gets an envelope.
  const auto answer = json::parse(bridge_.answer(kPage, std::nullopt));
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(is_refusal(*answer));
}

TEST_F(BridgeTest, OpensOnlyLinksOnTheAllowList) {
  struct Case {
    const char* url;
    bool opened;
  };
  const Case cases[] = {
      {"https://orvane.studio/", true},
      {"https://orvane.studio/talvo/privacy/", true},
      {"mailto:retours@orvane.studio", true},
      {"mailto:retours@orvane.studio?subject=Avis&body=Bonjour", true},
      {"https://orvane.studio", false},
      {"https://orvane.studio/other", false},
      {"https://orvane.studio/talvo/privacy/x", false},
      {"http://orvane.studio/", false},
      {"mailto:retours@orvane.studio.evil.org", false},
      {"mailto:retours@orvane.studioX?subject=a", false},
      {"mailto:someone@else.org", false},
      {"MAILTO:retours@orvane.studio", false},
      {"https://example.org/", false},
      {"", false},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    // Each inner pair becomes a key with its value, and building the message this way leaves the
    // quoting of the URL to the JSON library.
    json::Value message = {{"kind", "platform"}, {"name", "open_url"}, {"args", {{"url", c.url}}}};
    const json::Value answer = post(message.dump());
    if (c.opened) {
      EXPECT_EQ(answer.dump(), R"({"ok":null})") << c.url;
      expected.emplace_back(c.url);
    } else {
      EXPECT_TRUE(is_refusal(answer)) << c.url;
    }
  }
  // The opener got the four listed links, unchanged and in table order, and none of the refused
  // ones.
  EXPECT_EQ(opener_.opened, expected);
}

TEST_F(BridgeTest, AFailingOpenerIsARefusalWithItsReason) {
  // Changed after the bridge was built, so the link is allowed only if the bridge reads the list
  // when the call comes. The URL passes the list and then fails in the opener because it contains
  // "fails".
  context_.urls.studio_website_url = "https://orvane.studio/fails/";
  const json::Value answer = post(R"({"kind":"platform","name":"open_url","args":{"url":"https://orvane.studio/fails/"}})");
  ASSERT_TRUE(is_refusal(answer));
  // The opener's error text is the whole refusal, with nothing put around it.
  EXPECT_EQ(answer["err"], "no handler for it");
}

// The listening flag follows the last of the two calls, starting from false. `unlisten_close` is
// posted without "args" and must work all the same.
TEST_F(BridgeTest, CloseListeningAndDestroyReachTheHost) {
  EXPECT_FALSE(bridge_.close_listened());
  post(R"({"kind":"platform","name":"listen_close","args":{}})");
  EXPECT_TRUE(bridge_.close_listened());
  post(R"({"kind":"platform","name":"unlisten_close"})");
  EXPECT_FALSE(bridge_.close_listened());
  EXPECT_EQ(post(R"({"kind":"platform","name":"destroy","args":{}})").dump(), R"({"ok":null})");
  EXPECT_EQ(host_.destroys, 1);
}

TEST_F(BridgeTest, RejectionsKeepTheCommandsOwnShape) {
  // A command's rejection value passes through unchanged, object or string.
  Bridge bridge(
      context_, states_, platform_,
      [](const CommandCall& call, StateRegistry&, Platform&) -> std::optional<Reply> {
        // `rejection` takes text that is JSON already and goes into the envelope as it is, while
        // `rejection_text` below takes plain words that still have to become a JSON string.
        if (call.name == "object") return Reply::rejection(R"({"code":"read_error","message":"Lecture impossible"})");
        // An exception must not leave the bridge: it comes back as an envelope with the
        // exception's text after "internal error: ".
        if (call.name == "throws") throw std::runtime_error("boom");
        return Reply::rejection_text("Document introuvable");
      },
      host_);
  EXPECT_EQ(bridge.answer(kPage, R"({"kind":"command","name":"object","args":{}})"),
            R"({"err":{"code":"read_error","message":"Lecture impossible"}})");
  EXPECT_EQ(bridge.answer(kPage, R"({"kind":"command","name":"string","args":{}})"), R"({"err":"Document introuvable"})");
  EXPECT_EQ(bridge.answer(kPage, R"({"kind":"command","name":"throws","args":{}})"),
            R"({"err":"internal error: boom"})");
}

// What a refusal quotes from the page is cut after 100 characters and marked with an ellipsis, so
// an eight-megabyte name does not come back as an eight-megabyte answer.
TEST_F(BridgeTest, RefusalsRepeatOnlyTheStartOfAHugeName) {
  const std::string eight_megabytes(8 * 1024 * 1024, 'n');
  const std::string huge(1024 * 1024, 'n');
  // 300 two-byte letters, 600 bytes in all. The cut counts characters: 100 letters, or 200 bytes,
  // are kept. Counting bytes would keep only 50 letters.
  const std::string accents = [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "\xC3\xA9";
    return s;
  }();
  std::string accents_cut;
  for (int i = 0; i < 100; ++i) accents_cut += "\xC3\xA9";
  accents_cut += "\u2026";
  const std::string hundred(100, 'n');
  struct Case {
    std::string message;
    std::string kept;  // what the refusal repeats of the name
  };
  const Case cases[] = {
      {R"({"kind":"command","name":")" + eight_megabytes + R"(","args":{}})", hundred + "\u2026"},
      {R"({"kind":"platform","name":")" + huge + R"(","args":{}})", hundred + "\u2026"},
      {R"({"kind":")" + huge + R"(","name":"get_app_info","args":{}})", hundred + "\u2026"},
      {R"({"kind":"command","name":")" + accents + R"(","args":{}})", accents_cut},
      {R"({"kind":"platform","name":"open_url","args":{"url":"https://)" + huge + R"("}})", "https://" + std::string(92, 'n') + "\u2026"},
      {R"({"kind":"command","name":"open_recent_document","args":{"path":[")" + huge + R"("]}})", ""},
      {R"({"kind":"command","name":"save_document","args":{"request":")" + huge + R"("}})", hundred + "\u2026"},
      {R"({"kind":"command","name":")" + huge, "'\"" + std::string(98, 'n') + "\u2026"},
  };
  for (const Case& c : cases) {
    const json::Value answer = post(c.message);
    // Failure messages are shortened as well, since the answer could be megabytes long in the very
    // case this test guards against.
    ASSERT_TRUE(is_refusal(answer)) << answer.dump().substr(0, 300);
    const std::string& text = answer["err"].get_ref<const std::string&>();
    // Measured in bytes. The longest excerpt here is 203 bytes, 200 of letters and 3 of ellipsis,
    // which leaves enough for the words around it.
    EXPECT_LT(text.size(), 400u) << text.substr(0, 300);
    if (!c.kept.empty()) {
      EXPECT_NE(text.find(c.kept), std::string::npos) << text << " lacks " << c.kept;
    }
  }
  // A name of exactly the limit is repeated whole, with no mark.
  const json::Value whole = post(R"({"kind":"command","name":")" + hundred + R"(","args":{}})");
  // The space straight after the hundredth letter shows that no ellipsis was added.
  EXPECT_NE(whole["err"].get<std::string>().find(hundred + " "), std::string::npos) << whole.dump();
}


// A message's parts as the page posts them: `whole` cut at `cuts` (byte offsets).
std::vector<std::string> parts_of(std::string_view whole, const std::vector<std::size_t>& cuts,
                                  std::string_view name, std::uint64_t id = 1) {
  // Cuts 20 and 50 give the bounds 0, 20, 50 and the length, so three parts with indexes 0 to 2
  // and a count of 3. No cuts give one part with a count of 1. Cuts must ascend and fall between
  // characters, so that each text is valid UTF-8 by itself.
  std::vector<std::size_t> bounds = {0};
  bounds.insert(bounds.end(), cuts.begin(), cuts.end());
  bounds.push_back(whole.size());
  std::vector<std::string> parts;
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const json::Value args = {{"id", id},
                              {"index", i},
                              {"count", bounds.size() - 1},
                              {"text", whole.substr(bounds[i], bounds[i + 1] - bounds[i])}};
    parts.push_back(json::Value{{"kind", "part"}, {"name", name}, {"args", args}}.dump());
  }
  return parts;
}

// Adds a second bridge on the same host whose handler counts its runs, so a test can see when a
// message in parts is really carried out. Other names than "echo" go to the real dispatcher.
class PartedMessageTest : public BridgeTest {
 protected:
  // Answers with the arguments it was given, as the bridge parsed them.
  Bridge echo_{context_, states_, platform_,
               [this](const CommandCall& call, StateRegistry& s, Platform& p) -> std::optional<Reply> {
                 ++runs_;
                 if (call.name == "echo") return Reply::success(call.args->dump());
                 return dispatch_command(call, s, p);
               },
               host_};
  int runs_ = 0;
};

TEST_F(PartedMessageTest, PartsInOrderAreAnsweredAsTheWholeMessage) {
  // Two-byte letters, an emoji, escapes and quotes: the cuts fall next to and inside each.
  const std::string whole =
      R"({"kind":"command","name":"echo","args":{"content":"L’été\n« 🎉 » \"x\" \\ \u00e9\ud83c\udf89 fin"}})";
  // The same message posted whole sets the expected answer, and is the first of the four runs
  // counted below.
  const std::string expected = echo_.answer(kPage, whole);
  // Makes sure the reference is a success; otherwise two equal refusals would pass the comparison.
  ASSERT_EQ(expected.rfind(R"({"ok":)", 0), 0u) << expected;
  // Collects the byte offsets where a character starts, skipping UTF-8 continuation bytes, whose
  // top bits are 10. Offset 0 is left out because a cut there would make an empty first part. The
  // escapes are plain ASCII in the raw string, so cuts do fall inside them.
  std::vector<std::size_t> every_character;
  for (std::size_t at = 1; at < whole.size(); ++at)
    if ((static_cast<unsigned char>(whole[at]) & 0xC0) != 0x80) every_character.push_back(at);
  // Three ways of cutting: not at all, once in the middle, and before every character.
  for (const auto& cuts : {std::vector<std::size_t>{}, std::vector<std::size_t>{every_character[every_character.size() / 2]}, every_character}) {
    const std::vector<std::string> parts = parts_of(whole, cuts, "echo");
    // Each part but the last is only acknowledged; the last one carries the answer of the whole
    // message.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) EXPECT_EQ(echo_.answer(kPage, parts[i]), R"({"ok":null})");
    EXPECT_EQ(echo_.answer(kPage, parts.back()), expected) << parts.size() << " parts";
  }
  // One run for the whole message and one for each of the three cuttings: no part runs anything
  // before the last.
  EXPECT_EQ(runs_, 4);

  // A platform call in parts reaches the host as it would whole.
  for (const std::string& part :
       parts_of(R"({"kind":"platform","name":"set_title","args":{"title":"Été 🎉 — Talvo"}})", {40, 60}, "set_title"))
    echo_.answer(kPage, part);
  EXPECT_EQ(host_.titles, std::vector<std::string>{"Été 🎉 — Talvo"});
}

TEST_F(PartedMessageTest, APartOutOfItsMessagesOrderIsRefusedAndNothingRuns) {
  const std::string whole = R"({"kind":"command","name":"echo","args":{"content":"abcdefghijklmnopqrstuvwxyz"}})";
  const std::vector<std::string> three = parts_of(whole, {20, 50}, "echo");
  // Builds a part from loose fields, so that a case can post combinations `parts_of` would not
  // make.
  const auto part = [](std::uint64_t index, std::uint64_t id, std::uint64_t count, std::string_view name,
                       std::string_view text) {
    const json::Value args = {{"id", id}, {"index", index}, {"count", count}, {"text", text}};
    return json::Value{{"kind", "part"}, {"name", name}, {"args", args}}.dump();
  };
  // The part `index` of `whole` cut in three, with its message's fields changed.
  const auto changed = [&](std::uint64_t index, std::uint64_t id, std::uint64_t count, std::string_view name) {
    // Takes the text back out of the original part, so only the fields named by the caller differ
    // and the text cannot be the cause of a refusal.
    return part(index, id, count, name, json::Value::parse(three[index])["args"]["text"].get<std::string>());
  };
  const std::string get_app_info = R"({"kind":"command","name":"get_app_info","args":{}})";
  struct Case {
    const char* what;
    std::vector<std::string> posted;
    std::string answers;  // per message: n {"ok":null}, r a plain-string refusal, a an answer
    int runs = 0;
  };
  // A wrong part ends the message it was meant for. In "a repeated index", the second index 1 is
  // refused and so is the correct index 2 after it, giving "nnrr". A whole message in between ends
  // nothing: "nana" has two answers and two runs. Some faults show only once the parts are joined,
  // so those cases read "nr".
  const Case cases[] = {
      {"in order", {three[0], three[1], three[2]}, "nna", 1},
      {"a whole message between parts", {three[0], get_app_info, three[1], three[2]}, "nana", 2},
      {"a missing index", {three[0], three[2]}, "nr"},
      {"a repeated index", {three[0], three[1], three[1], three[2]}, "nnrr"},
      {"out of order", {three[0], three[2], three[1]}, "nrr"},
      {"a changed id", {three[0], changed(1, 2, 3, "echo"), three[2]}, "nrr"},
      {"a changed count", {three[0], changed(1, 1, 4, "echo"), three[2]}, "nrr"},
      {"a changed name", {three[0], changed(1, 1, 3, "other"), three[2]}, "nrr"},
      {"a part after the last", {three[0], three[1], three[2], three[2]}, "nnar", 1},
      {"a part alone, not the first", {three[1]}, "r"},
      {"an index past the count", {three[0], part(3, 1, 3, "echo", "}")}, "nr"},
      {"a new message drops the unfinished one", {three[0], changed(0, 2, 3, "echo"), three[1]}, "nnr"},
      {"longer than a whole message may be", {part(0, 1, std::uint64_t{1} << 40, "echo", std::string(64, 'x'))}, "r"},
      {"no text", {R"({"kind":"part","name":"echo","args":{"id":1,"index":0,"count":2}})"}, "r"},
      {"a text that is not a string", {R"({"kind":"part","name":"echo","args":{"id":1,"index":0,"count":2,"text":5}})"}, "r"},
      {"a negative index", {R"({"kind":"part","name":"echo","args":{"id":1,"index":-1,"count":2,"text":""}})"}, "r"},
      {"no arguments", {R"({"kind":"part","name":"echo"})"}, "r"},
      {"parts of another name than their message's", parts_of(whole, {30}, "get_app_info"), "nr"},
      {"parts of a part", parts_of(part(0, 2, 1, "echo", whole), {30}, "echo"), "nr"},
      {"parts that make no message", parts_of(whole.substr(0, 40), {20}, "echo"), "nr"},
  };
  for (const Case& c : cases) {
    // The bridge and its counter are shared by all cases, so each one starts counting from zero.
    runs_ = 0;
    std::string answers;
    for (const std::string& message : c.posted) {
      const auto answer = json::parse(echo_.answer(kPage, message));
      ASSERT_TRUE(answer.ok());
      // The three outcomes are told apart in this order, and "a" is whatever is neither the bare
      // acknowledgement nor a plain-string refusal.
      answers += answer->dump() == R"({"ok":null})" ? 'n' : is_refusal(*answer) ? 'r' : 'a';
    }
    EXPECT_EQ(answers, c.answers) << c.what;
    EXPECT_EQ(runs_, c.runs) << c.what;
    // Whatever went wrong, the next message in parts is taken from its first part.
    for (std::size_t i = 0; i < three.size(); ++i) echo_.answer(kPage, changed(i, 9, 3, "echo"));
    // The fresh message has id 9, which no case uses, and must add exactly one run whatever state
    // the case left behind.
    EXPECT_EQ(runs_, c.runs + 1) << c.what;
  }
  // Parts come only from the program's own origin, and one from elsewhere does not end a message.
  EXPECT_TRUE(is_refusal(*json::parse(echo_.answer("https://orvane.studio/", three[0]))));
  echo_.answer(kPage, three[0]);
  EXPECT_TRUE(is_refusal(*json::parse(echo_.answer("https://orvane.studio/", three[1]))));
  echo_.answer(kPage, three[1]);
  // The two sides may be evaluated in either order; that does not matter, because a whole message
  // between parts leaves them standing.
  EXPECT_EQ(echo_.answer(kPage, three[2]), echo_.answer(kPage, whole));
}


// The main loop of a queue under test: the tasks handed to it wait until the test thread,
// which stands for the main thread, runs them.
class FakeMainLoop {
 public:
  // The returned function refers to this loop, so the loop must outlive the queue that holds it.
  // It may be called from any thread and only stores the task.
  MessageQueue::MainThread poster() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      handed_.notify_all();
    };
  }
  // Runs the handed tasks here, one by one, until `done` holds.
  void run_until(const std::function<bool()>& done) {
    // `done` is checked on the test thread between tasks, so it may read what the tasks wrote
    // without a lock. It has to become true through tasks that will be handed over, as the wait
    // below has no time limit.
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        handed_.wait(lock, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // Run after the lock is released: a task may hand over another one, and taking the same
      // mutex twice on one thread would deadlock.
      task();
    }
  }
  // Runs what was handed already.
  void run_pending() {
    // Never waits, and also runs tasks that are added by the ones it runs. Tests use it to show
    // that nothing more is due.
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable handed_;
  std::deque<std::function<void()>> tasks_;
};

// A command that runs until the test lets it go.
class Gate {
 public:
  // Reports that the command has started, then holds its thread until `open`. Once opened the gate
  // stays open, so a later command would pass straight through.
  void enter_and_wait() {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // After this returns the command is known to be under way, so a test can check what must wait
  // for it.
  void wait_until_entered() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    // Both waits share one condition variable, so all waiters are woken and each checks its own
    // flag.
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
};

// Puts a handler behind the bridge that notes the thread of each command, can hold "slow" at the
// gate, and plays a native dialog without opening one.
class MessageQueueTest : public BridgeTest {
 protected:
  MessageQueueTest() {
    handler_ = [this](const CommandCall& call, StateRegistry& s, Platform& p) -> std::optional<Reply> {
      note_thread(std::string(call.name));
      if (call.name == "slow") {
        gate_.enter_and_wait();
        note_thread("slow ended");
        return Reply::success("\"slow\"");
      }
      if (call.name == "choose_document_to_open") {
        // Runs inside the handler, while the dialog's command is still unfinished, just as a real
        // dialog lets the page go on posting.
        if (during_dialog_) during_dialog_();
        return Reply::success("\"chosen\"");
      }
      return dispatch_command(call, s, p);
    };
  }

  // A reader of `text` that notes the thread it runs on.
  MessageReader text(std::string message) {
    // The reader owns its copy of the message, since the queue may call it later and on another
    // thread.
    return [this, message = std::move(message)]() -> std::optional<MessageText> {
      note_thread("read " + message.substr(0, 40));
      // The string is handed over together with a shared owner, so it can outlive this call.
      auto kept = std::make_shared<const std::string>(message);
      return MessageText{*kept, kept};
    };
  }
  static std::string command(std::string_view name) {
    return R"({"kind":"command","name":")" + std::string(name) + R"(","args":{}})";
  }
  // Keeps a reference to the vector, which must outlive the answers still to come. It takes no
  // lock, so it is meant for answers delivered on the test thread.
  MessageQueue::Answer answer_into(std::vector<std::string>& answers) {
    return [&answers](const std::string& envelope) { answers.push_back(envelope); };
  }
  void note_thread(const std::string& what) {
    // Notes come from the test thread and from the queue's, hence the lock. A repeated name keeps
    // only its latest thread.
    std::lock_guard lock(threads_mutex_);
    threads_[what] = std::this_thread::get_id();
  }
  std::thread::id thread_of(const std::string& what) {
    std::lock_guard lock(threads_mutex_);
    // Throws for a name that was never noted, so a step that did not happen fails the test.
    return threads_.at(what);
  }

  CommandHandler handler_;
  std::function<void()> during_dialog_;  // what the page does while the dialog is open
  // Looks up `handler_` at each call, because the constructor assigns it only after this bridge is
  // built.
  Bridge queued_bridge_{context_, states_, platform_, [this](const CommandCall& c, StateRegistry& s, Platform& p) {
                          return handler_(c, s, p);
                        },
                        host_};
  FakeMainLoop main_loop_;
  Gate gate_;
  std::mutex threads_mutex_;
  std::map<std::string, std::thread::id> threads_;
};

TEST_F(MessageQueueTest, AnswersEachMessageOnceInTheOrderPostedWhereItMayRun) {
  // Posts seven messages behind a held command: a platform call, two commands, a reader without
  // text, a reader that throws and a message from a foreign page. Each must be answered in its
  // turn, failures included.
  MessageQueue queue(queued_bridge_, main_loop_.poster());
  std::vector<std::string> answers;
  const std::string title = R"({"kind":"platform","name":"set_title","args":{"title":"Roman.md — Talvo"}})";
  queue.post(std::string(kPage), text(command("slow")), answer_into(answers));
  queue.post(std::string(kPage), text(title), answer_into(answers));
  queue.post(std::string(kPage), text(command("get_app_info")), answer_into(answers));
  queue.post(std::string(kPage), text(command("choose_document_to_open")), answer_into(answers));
  queue.post(std::string(kPage), [] { return std::optional<MessageText>(); }, answer_into(answers));
  queue.post(std::string(kPage), []() -> std::optional<MessageText> { throw std::runtime_error("no text"); },
             answer_into(answers));
  queue.post("https://orvane.studio/", text(command("get_app_info")), answer_into(answers));

  // Everything after the running command waits for it, the main thread's calls too.
  gate_.wait_until_entered();
  // Gives a main-thread call its chance to overtake the held command; no answer and no title may
  // come of it.
  main_loop_.run_pending();
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(host_.titles.empty());

  gate_.open();
  main_loop_.run_until([&] { return answers.size() == 7; });
  // Runs what is left, so that a second answer to some message would raise the count above seven.
  main_loop_.run_pending();
  ASSERT_EQ(answers.size(), 7u);
  EXPECT_EQ(answers[0], R"({"ok":"slow"})");
  EXPECT_EQ(answers[1], R"({"ok":null})");
  EXPECT_EQ(answers[2], R"({"ok":{"os":"linux","arch":"x86_64"}})");
  EXPECT_EQ(answers[3], R"({"ok":"chosen"})");
  EXPECT_EQ(answers[4].rfind(R"({"err":")", 0), 0u) << answers[4];
  EXPECT_EQ(answers[5], R"({"err":"internal error: no text"})");
  EXPECT_NE(answers[6].find("own origin"), std::string::npos) << answers[6];
  EXPECT_EQ(host_.titles, std::vector<std::string>{"Roman.md — Talvo"});

  // Texts are read and commands run off the main thread; a native dialog's command on it.
  const std::thread::id main = std::this_thread::get_id();
  // The note's key holds the first 40 characters of the message, so the same cut is made here.
  EXPECT_NE(thread_of("read " + command("slow").substr(0, 40)), main);
  EXPECT_NE(thread_of("slow"), main);
  EXPECT_NE(thread_of("get_app_info"), main);
  EXPECT_EQ(thread_of("choose_document_to_open"), main);
}

TEST_F(MessageQueueTest, MessagesPostedWhileADialogIsOpenAreAnsweredAtOnce) {
  MessageQueue queue(queued_bridge_, main_loop_.poster());
  std::vector<std::string> answers;
  std::vector<std::string> answered_during_dialog;
  during_dialog_ = [&] {
    // The window closing while its dialog (or an export's print) is under way.
    queue.post(std::string(kPage), text(R"({"kind":"platform","name":"destroy","args":{}})"), answer_into(answers));
    // A copy taken before the dialog's command returns, to show that the answer came within `post`
    // itself and not afterwards.
    answered_during_dialog = answers;
  };
  queue.post(std::string(kPage), text(command("choose_document_to_open")), answer_into(answers));
  main_loop_.run_until([&] { return answers.size() == 2; });
  EXPECT_EQ(answered_during_dialog, std::vector<std::string>{R"({"ok":null})"});
  // The dialog's message was posted first but is answered second, after the one that arrived while
  // it was open.
  EXPECT_EQ(answers[1], R"({"ok":"chosen"})");
  EXPECT_EQ(host_.destroys, 1);

  // Once it has closed, messages wait their turn again.
  during_dialog_ = nullptr;
  queue.post(std::string(kPage), text(command("slow")), answer_into(answers));
  queue.post(std::string(kPage), text(command("get_app_info")), answer_into(answers));
  gate_.wait_until_entered();
  main_loop_.run_pending();
  // Still the two earlier answers: with the dialog gone, `get_app_info` waits behind the held
  // command.
  EXPECT_EQ(answers.size(), 2u);
  gate_.open();
  main_loop_.run_until([&] { return answers.size() == 4; });
  EXPECT_EQ(answers[2], R"({"ok":"slow"})");
}

TEST_F(MessageQueueTest, AMessageInPartsRunsWhereItWouldWhole) {
  MessageQueue queue(queued_bridge_, main_loop_.poster());
  std::vector<std::string> answers;
  for (const std::string& part : parts_of(command("choose_document_to_open"), {10, 30}, "choose_document_to_open"))
    queue.post(std::string(kPage), text(part), answer_into(answers));
  main_loop_.run_until([&] { return answers.size() == 3; });
  // The first two parts are acknowledged, and the third brings the command's answer.
  EXPECT_EQ(answers, (std::vector<std::string>{R"({"ok":null})", R"({"ok":null})", R"({"ok":"chosen"})"}));
  // The command came in pieces, yet it must still run on the main thread, as a dialog needs.
  EXPECT_EQ(thread_of("choose_document_to_open"), std::this_thread::get_id());
}

TEST_F(MessageQueueTest, GoingAwayLetsTheRunningMessageEndAndStartsNoOther) {
  std::vector<std::string> answers;
  {
    MessageQueue queue(queued_bridge_, main_loop_.poster());
    queue.post(std::string(kPage), text(command("slow")), answer_into(answers));
    queue.post(std::string(kPage), text(command("get_app_info")), answer_into(answers));
    gate_.wait_until_entered();
    // Opened before the queue goes out of scope, because its destruction waits for the running
    // command and would otherwise not return.
    gate_.open();
  }
  // Tasks handed over earlier are still in the loop, which outlives the queue. Running them now
  // must deliver no answer.
  main_loop_.run_pending();
  EXPECT_TRUE(answers.empty());
  std::lock_guard lock(threads_mutex_);
  // The running command reached its end although its answer was dropped, and the message behind it
  // never reached the handler.
  EXPECT_TRUE(threads_.contains("slow ended"));
  EXPECT_FALSE(threads_.contains("get_app_info"));
}

}  // namespace
}  // namespace talvo
