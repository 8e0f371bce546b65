#include "Platform/Foundation/Number.h"
#include "Platform/Foundation/String.h"
#include "Platform/Foundation/URL.h"
#include "Support/TempHome.h"

#include <gtest/gtest.h>

using foundation::URL;

namespace {

std::string text(const foundation::Ref<foundation::String>& s)
{
    return s ? s->utf8() : std::string("<nil>");
}

} // namespace

TEST(URLParsing, SplitsEveryComponent)
{
    auto url = URL::URLWithString("https://ann:s%40cret@Example.com:8443/a/b%20c/file.tar.gz?x=1&y=%2F#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(text(url->scheme()), "https");
    EXPECT_EQ(text(url->user()), "ann");
    EXPECT_EQ(text(url->password()), "s@cret");
    EXPECT_EQ(text(url->host()), "Example.com");
    ASSERT_TRUE(url->port());
    EXPECT_EQ(url->port()->integerValue(), 8443);
    EXPECT_EQ(text(url->path()), "/a/b c/file.tar.gz");
    EXPECT_EQ(text(url->query()), "x=1&y=%2F");
    EXPECT_EQ(text(url->fragment()), "frag");
    EXPECT_EQ(text(url->lastPathComponent()), "file.tar.gz");
    EXPECT_EQ(text(url->pathExtension()), "gz");
}

TEST(URLParsing, AbsentComponentsAreNil)
{
    auto url = URL::URLWithString("http://host");
    ASSERT_TRUE(url);
    EXPECT_FALSE(url->port());
    EXPECT_FALSE(url->query());
    EXPECT_FALSE(url->fragment());
    EXPECT_FALSE(url->user());
    EXPECT_EQ(text(url->path()), "");
    EXPECT_EQ(text(URL::URLWithString("http://host/dir/")->path()), "/dir");
    EXPECT_EQ(text(URL::URLWithString("http://host/")->path()), "/");
    EXPECT_EQ(text(URL::URLWithString("http://host/?")->query()), "");
}

TEST(URLParsing, IPv6HostLosesItsBrackets)
{
    auto url = URL::URLWithString("http://[::1]:8080/x");
    ASSERT_TRUE(url);
    EXPECT_EQ(text(url->host()), "::1");
    EXPECT_EQ(url->port()->integerValue(), 8080);
}

TEST(URLParsing, RejectsWhatRFC3986Forbids)
{
    for (const char* bad : {"http://host/a b", "http://host/%zz", "http://host/%4", "http://ho st/", "http://host:80a/",
                            "http://host/\xC3\xA9", "http://host/<x>", "http://[::1/", "1a:b", "http://host/a#b#c", "a:b\"c"}) {
        EXPECT_FALSE(URL::URLWithString(bad)) << bad;
    }
    EXPECT_TRUE(URL::URLWithString(""));
    EXPECT_TRUE(URL::URLWithString("relative/path?q"));
    EXPECT_TRUE(URL::URLWithString("mailto:someone@example.com"));
}

TEST(URLResolution, FollowsTheReferenceExamples)
{
    auto base = URL::URLWithString("http://a/b/c/d;p?q");
    const std::pair<const char*, const char*> cases[] = {
        {"g", "http://a/b/c/g"},        {"./g", "http://a/b/c/g"},     {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},           {"//g", "http://g"},           {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},    {"#s", "http://a/b/c/d;p?q#s"}, {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},         {"..", "http://a/b/"},         {"../g", "http://a/b/g"},
        {"../../g", "http://a/g"},      {"../../../g", "http://a/g"}, {"/./g", "http://a/g"},
        {"g/../h", "http://a/b/c/h"},   {"g;x=1/../y", "http://a/b/c/y"}, {"https://x/y", "https://x/y"},
    };
    for (const auto& [ref, expected] : cases) {
        auto url = URL::URLWithString(ref, base);
        ASSERT_TRUE(url) << ref;
        EXPECT_EQ(url->absoluteString(), expected) << ref;
    }
}

TEST(URLResolution, KeepsRelativeAndBaseApart)
{
    auto base = URL::URLWithString("http://a/dir/");
    auto url = URL::URLWithString("file.txt", base);
    EXPECT_EQ(url->relativeString(), "file.txt");
    EXPECT_EQ(url->description(), "file.txt -- http://a/dir/");
    EXPECT_EQ(text(url->path()), "/dir/file.txt");
    EXPECT_FALSE(url->isEqual(*URL::URLWithString("http://a/dir/file.txt")));
    EXPECT_TRUE(url->isEqual(*URL::URLWithString("file.txt", URL::URLWithString("http://a/dir/"))));
    EXPECT_TRUE(url->absoluteURL()->isEqual(*URL::URLWithString("http://a/dir/file.txt")));
}

TEST(URLEditing, AppendsAnEncodedComponentBeforeTheQuery)
{
    auto url = URL::URLWithString("http://h/api?k=v");
    EXPECT_EQ(url->URLByAppendingPathComponent("a b#c")->absoluteString(), "http://h/api/a%20b%23c?k=v");
    EXPECT_EQ(URL::URLWithString("http://h")->URLByAppendingPathComponent("x")->absoluteString(), "http://h/x");
    EXPECT_EQ(URL::URLWithString("http://h/d/")->URLByAppendingPathComponent("x")->absoluteString(), "http://h/d/x");
}

TEST(URLEditing, StandardizedRemovesDotSegments)
{
    EXPECT_EQ(URL::URLWithString("http://h/a/./b/../c/")->standardized()->absoluteString(), "http://h/a/c/");
    EXPECT_EQ(URL::URLWithString("http://h/a/b")->URLByDeletingLastPathComponent()->absoluteString(), "http://h/a/");
}

TEST(URLFiles, FileURLEncodesThePathAndMarksFolders)
{
    auto dir = testsupport::makeScratchDir("url");
    auto folder = URL::fileURLWithPath(dir.string());
    EXPECT_TRUE(folder->isFileURL());
    EXPECT_TRUE(folder->absoluteString().ends_with("/"));
    auto file = URL::fileURLWithPath((dir / "Ünï code file.otf").string());
    EXPECT_EQ(file->absoluteString(), "file://" + dir.string() + "/%C3%9Cn%C3%AF%20code%20file.otf");
    EXPECT_EQ(text(file->path()), (dir / "Ünï code file.otf").string());
    EXPECT_EQ(text(file->lastPathComponent()), "Ünï code file.otf");
    EXPECT_FALSE(file->host());
    EXPECT_FALSE(URL::URLWithString("FILEX:/x")->isFileURL());
    EXPECT_TRUE(URL::URLWithString("FILE:///x")->isFileURL());
}

TEST(URLIdentity, EqualURLsHashAlike)
{
    auto a = URL::URLWithString("http://h/x?1");
    auto b = URL::URLWithString("http://h/x?1");
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(*URL::URLWithString("http://h/x?2")));
    EXPECT_EQ(a->description(), "http://h/x?1");
    EXPECT_EQ(a->isa()->name(), "NSURL");
}
