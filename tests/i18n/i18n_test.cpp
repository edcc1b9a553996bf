/*
 * Checks how a language is chosen, how templates are filled and how texts are found, mostly
 * through tables of cases that name the failing one. Environment variables give locale tags, a tag
 * gives a language, and a key is then looked up in the current language's catalog with a reference
 * catalog behind it. Parsing, filling and finding run on maps built in place, while other tests
 * read the program's own catalogs. The environment and the current language are shared by the
 * whole process, so a test sets what it depends on before reading it.
 */
#include "i18n/i18n.hpp"

#include <set>

#include <gtest/gtest.h>

#include "i18n/catalog.hpp"

namespace {

// The tag is cut at the first '-', '_' or '.' and the part before it is compared whole and without
// regard to case. So "es_MX.UTF-8" gives "es" and matches, "esperanto" has no separator and
// matches nothing, and "-es" leaves an empty prefix.
TEST(FromTag, PrefixBeforeTheFirstSeparator) {
    struct Case {
        const char* tag;
        std::optional<i18n::Lang> lang;
    };
    const Case cases[] = {
        {"es-ES", i18n::Lang::Spanish}, {"es_MX.UTF-8", i18n::Lang::Spanish}, {"EN", i18n::Lang::English},
        {"en.UTF-8", i18n::Lang::English}, {"pt-BR", std::nullopt},     {"", std::nullopt},
        {"-es", std::nullopt},           {"C", std::nullopt},             {"esperanto", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(i18n::from_tag(c.tag), c.lang) << c.tag;
}

TEST(Choose, ForcedThenSystemThenEnglish) {
    using i18n::Lang;
    std::vector<std::string> french_english{"fr_FR", "en_US"};
    std::vector<std::string> german{"de_DE.UTF-8"};
    // The one list whose answer differs from the English default, so it shows that the system's
    // tags are read.
    std::vector<std::string> spanish{"es_AR"};
    // The system list holds no Spanish, so this answer can come only from the forced tag.
    EXPECT_EQ(i18n::choose("es-ES", french_english), Lang::Spanish);
    EXPECT_EQ(i18n::choose("fr", spanish), Lang::Spanish);  // an unknown forced tag is ignored
    EXPECT_EQ(i18n::choose("es\xFF", french_english), Lang::English);  // not UTF-8: ignored
    EXPECT_EQ(i18n::choose(std::nullopt, french_english), Lang::English);
    EXPECT_EQ(i18n::choose(std::nullopt, german), Lang::English);
    EXPECT_EQ(i18n::choose(std::nullopt, spanish), Lang::Spanish);
}

// LANGUAGE is split at its colons and empty entries are dropped; then comes the first non-empty
// variable of LC_ALL, LC_MESSAGES and LANG. In the first case LC_ALL is empty and counts as unset,
// so LC_MESSAGES adds "de_DE.UTF-8" and LANG is not reached. Tags keep their encoding suffix.
TEST(SystemLanguages, LanguageListThenTheLocaleOfMessages) {
    struct Case {
        const char* name;
        const char* language;
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        std::vector<std::string> tags;
    };
    const Case cases[] = {
        {"list, then the first locale variable set", "fr:es_ES::en", "", "de_DE.UTF-8", "pt_BR.UTF-8",
         {"fr", "es_ES", "en", "de_DE.UTF-8"}},
        {"LC_ALL overrides the others", nullptr, "C.UTF-8", "es_ES.UTF-8", "es_ES.UTF-8", {"C.UTF-8"}},
        {"LANG alone", nullptr, nullptr, nullptr, "es_MX.UTF-8", {"es_MX.UTF-8"}},
        {"nothing set", nullptr, nullptr, nullptr, nullptr, {}},
    };
    // A null value removes the variable, which is not the same state as setting it to an empty
    // string.
    auto put = [](const char* name, const char* value) {
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    };
    for (const Case& c : cases) {
        // All four variables are written for each case, so nothing stays from the case before or
        // from the shell that started the tests.
        put("LANGUAGE", c.language);
        put("LC_ALL", c.lc_all);
        put("LC_MESSAGES", c.lc_messages);
        put("LANG", c.lang);
        EXPECT_EQ(i18n::system_languages(), c.tags) << c.name;
    }
    // With LC_ALL=C over a Spanish LANG, the user asked for no translation.
    put("LANGUAGE", nullptr);
    // LC_ALL hides LANG, so the list is just "C", which names no language, and the choice ends at
    // the English default.
    put("LC_ALL", "C");
    put("LANG", "es_ES.UTF-8");
    i18n::init();
    EXPECT_EQ(i18n::language(), i18n::Lang::English);

    put("LC_ALL", nullptr);
    put("LC_MESSAGES", nullptr);
    // The forced "pt" is unknown and ignored, and so is "fr" in the list; "es_ES" is the first tag
    // that gives a language.
    put("LANGUAGE", "fr:es_ES::en");
    ::setenv("KAVRIK_LANG", "pt", 1);
    i18n::init();
    EXPECT_EQ(i18n::language(), i18n::Lang::Spanish);
    ::setenv("KAVRIK_LANG", "en_GB", 1);
    // init reads the environment again at each call. "en_GB" is a known forced tag, so it wins
    // over the Spanish still in LANGUAGE.
    i18n::init();
    EXPECT_EQ(i18n::language(), i18n::Lang::English);
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "KAVRIK_LANG"}) ::unsetenv(name);
}

// Inserted values are not scanned again, and whatever matches no argument stays as written. In
// "{x{a}}" the inner brace starts the name, so "{a}" becomes "1" while "{x" and the last "}" are
// plain text, giving "{x1}".
TEST(Fill, OnePassOverTheTemplate) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<i18n::Arg> args;
        std::string filled;
    };
    const std::vector<Case> cases = {
        {"names and numbers", "{name} has {n} photos", {{"name", "a"}, {"n", 3}}, "a has 3 photos"},
        {"missing stays", "{missing} and {name}", {{"name", "x"}}, "{missing} and x"},
        {"every occurrence", "{a}{a}", {{"a", "1"}}, "11"},
        {"value holding a placeholder is verbatim", "{name}: {error}", {{"name", "{error}"}, {"error", "bad"}},
         "{error}: bad"},
        {"first of two same names", "{a}", {{"a", "first"}, {"a", "second"}}, "first"},
        {"unclosed and nested braces", "{ {a} {b", {{"a", "1"}, {"b", "2"}}, "{ 1 {b"},
        {"brace inside a name", "{x{a}}", {{"a", "1"}}, "{x1}"},
        {"float", "{v}", {{"v", 0.5}}, "0.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(i18n::fill(c.text, c.args), c.filled) << c.name;
}

// Table names and the key are joined with dots. {product} and {contact} are replaced while
// parsing; {key} and {n} stay in the text for a later fill.
TEST(Parse, DottedKeysAndFixedPlaceholders) {
    i18n::catalog::Map map;
    auto parsed = i18n::catalog::parse(R"(
[style_file.warning]
unknown = "{product}: unknown {key}"
[app.status.added]
one = "one photo"
other = "{n} photos"
[report]
contact = "write to {contact}"
)",
                                       map);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(map.at("style_file.warning.unknown"), "Kavrik: unknown {key}");
    EXPECT_EQ(map.at("app.status.added.other"), "{n} photos");
    EXPECT_EQ(map.at("report.contact"), std::string("write to ") + std::string(i18n::catalog::CONTACT));
}

TEST(Parse, RefusesWhatIsNotATextCatalog) {
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"[a]\nb = 3\n", "a.b: only text and tables"},
        {"[a]\nb = [\"x\"]\n", "a.b: only text and tables"},
        {"[a\nb = \"x\"\n", "line "},
    };
    for (const Case& c : cases) {
        // A new map for each source: two cases define a.b, and a leftover entry could turn the
        // second error into a duplicate.
        i18n::catalog::Map map;
        auto parsed = i18n::catalog::parse(c.source, map);
        ASSERT_FALSE(parsed) << c.source;
        EXPECT_NE(parsed.error().find(c.error), std::string::npos) << parsed.error();
    }
    // One key in two files of the same language.
    i18n::catalog::Map map;
    // The same map goes through both calls, which is how a key repeated across sources is noticed,
    // even with another text.
    ASSERT_TRUE(i18n::catalog::parse("[a]\nb = \"x\"\n", map));
    EXPECT_EQ(i18n::catalog::parse("[a]\nb = \"y\"\n", map).error(), "a.b: defined twice");
}

TEST(Find, CurrentThenReferenceThenNothing) {
    const i18n::catalog::Map spanish{{"only.es", "solo"}, {"both", "ambos"}};
    const i18n::catalog::Map english{{"both", "both"}};
    EXPECT_EQ(*i18n::catalog::find(english, spanish, "both"), "both");
    EXPECT_EQ(*i18n::catalog::find(english, spanish, "only.es"), "solo");
    EXPECT_EQ(i18n::catalog::find(english, spanish, "neither"), nullptr);
    // One map can serve as both current and reference; a missing key still ends in null.
    EXPECT_EQ(i18n::catalog::find(spanish, spanish, "neither"), nullptr);
}

TEST(Text, MissingKeysShowThemselvesAndOutliveTheCaller) {
    std::string_view shown;
    {
        std::string key = "no.such.key";
        // text gives back a view. For a missing key it shows the key's own characters, which must
        // stay readable after the string passed in is destroyed at the end of this block.
        shown = i18n::text(key);
        EXPECT_FALSE(i18n::lookup(key));
    }
    EXPECT_EQ(shown, "no.such.key");
    // A missing plural shows the bare key, without the ".one" that was searched for.
    EXPECT_EQ(i18n::plural_key("no.such.plural", 1), "no.such.plural");
}

// Both languages hold the same keys with the same placeholders, whoever
// added the files.
TEST(Catalogs, SpanishAndEnglishMatch) {
    const auto& es = i18n::catalog::of(i18n::Lang::Spanish);
    const auto& en = i18n::catalog::of(i18n::Lang::English);
    // A multiset ignores the order of placeholders, which translations may change, but keeps their
    // number: "{n} {n}" differs from "{n}". An opening brace with no closing one after it is
    // skipped.
    auto placeholders = [](const std::string& text) {
        std::multiset<std::string> names;
        for (std::size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
            std::size_t close = text.find('}', at);
            if (close != std::string::npos) names.insert(text.substr(at, close - at + 1));
        }
        return names;
    };
    for (const auto& [key, text] : es) {
        auto other = en.find(key);
        // There is no English text to compare here, so the loop moves on; ADD_FAILURE does not
        // stop the test, and one run lists all missing keys.
        if (other == en.end()) {
            ADD_FAILURE() << key << " is missing in English";
            continue;
        }
        EXPECT_EQ(placeholders(text), placeholders(other->second)) << key;
        EXPECT_FALSE(text.empty()) << key;
    }
    // Keys present in both were compared above, so this direction checks presence alone.
    for (const auto& [key, text] : en) {
        if (!es.contains(key)) ADD_FAILURE() << key << " is missing in Spanish";
    }
}

// A count of 1 takes the ".one" text and other counts, 0 and -1 included, take ".other". "only_es"
// is absent from the current map and comes from the reference; "viewer" is just the start of a key
// and finds nothing.
TEST(FindPlural, OneOnlyForExactlyOne) {
    const i18n::catalog::Map spanish{{"viewer.grid_more.one", "1 más"}, {"viewer.grid_more.other", "{n} más"},
                                     {"only_es.one", "uno"}, {"only_es.other", "varios"}};
    const i18n::catalog::Map english{{"viewer.grid_more.one", "1 more"}, {"viewer.grid_more.other", "{n} more"}};
    struct Case {
        std::string key;
        long long n;
        const char* text;  // null: not found
    };
    const Case cases[] = {
        {"viewer.grid_more", 1, "1 more"},  {"viewer.grid_more", 0, "{n} more"}, {"viewer.grid_more", 2, "{n} more"},
        {"viewer.grid_more", -1, "{n} more"}, {"only_es", 1, "uno"},            {"viewer", 1, nullptr},
    };
    for (const Case& c : cases) {
        const std::string* got = i18n::catalog::find_plural(english, spanish, c.key, c.n);
        if (c.text == nullptr) {
            EXPECT_EQ(got, nullptr) << c.key;
        } else {
            // Stops the test before the null pointer would be dereferenced below.
            ASSERT_NE(got, nullptr) << c.key;
            EXPECT_EQ(*got, c.text) << c.key << " " << c.n;
        }
    }
}

TEST(Text, FollowsTheCurrentLanguage) {
    const auto& es = i18n::catalog::of(i18n::Lang::Spanish);
    const auto& en = i18n::catalog::of(i18n::Lang::English);
    // The first entry is taken next, and an empty map has none. Using whichever key comes first
    // keeps the test free of any particular wording.
    ASSERT_FALSE(es.empty());
    const auto& [key, spanish] = *es.begin();
    i18n::set_language(i18n::Lang::Spanish);
    EXPECT_EQ(i18n::text(key), spanish);
    i18n::set_language(i18n::Lang::English);
    EXPECT_EQ(i18n::text(key), en.at(key));
    EXPECT_EQ(i18n::lookup(key), en.at(key));
}

}  // namespace
