#include "Lib/Networking/NKHTTPRequestSerializer.h"
#include "Lib/Networking/NKJSONRequestSerializer.h"
#include "Lib/Networking/NKNetworking.h"
#include "Lib/Networking/NKPropertyListRequestSerializer.h"

#include "Platform/Foundation/Foundation.h"
#include "Platform/URLLoading/URLRequest.h"

#include "Platform/Storage/KeyedArchiver.h"
#include "Platform/Storage/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <regex>

using foundation::Dictionary;
using foundation::Id;
using foundation::Ref;

namespace {

std::string bodyText(const Ref<net::URLRequest>& request)
{
    return request->HTTPBody() ? std::string(request->HTTPBody()->view()) : std::string("<no body>");
}

Ref<net::URLRequest> build(const NKHTTPRequestSerializer& serializer, std::string_view method, std::string_view url, const Id& parameters)
{
    Ref<foundation::Error> error;
    auto request = serializer.requestWithMethod(method, url, parameters, &error);
    EXPECT_FALSE(error);
    return request;
}

} // namespace

TEST(NKHTTPRequestSerializerQuery, GETAppendsToAnExistingQueryOrStartsOne)
{
    auto serializer = NKHTTPRequestSerializer::serializer();
    auto parameters = Id(Dictionary::create({{Id("y"), Id(2)}}));
    EXPECT_EQ(build(*serializer, "GET", "http://127.0.0.1/a?x=1", parameters)->URL()->absoluteString(), "http://127.0.0.1/a?x=1&y=2");
    EXPECT_EQ(build(*serializer, "GET", "http://127.0.0.1/a", parameters)->URL()->absoluteString(), "http://127.0.0.1/a?y=2");
    auto empty = build(*serializer, "GET", "http://127.0.0.1/a", Id(Dictionary::create()));
    EXPECT_EQ(empty->URL()->absoluteString(), "http://127.0.0.1/a");
    EXPECT_FALSE(empty->HTTPBody());
}

TEST(NKHTTPRequestSerializerQuery, LowerCaseDeleteStillUsesTheURL)
{
    auto serializer = NKHTTPRequestSerializer::serializer();
    auto request = build(*serializer, "delete", "http://127.0.0.1/item", Id(Dictionary::create({{Id("id"), Id(7)}})));
    EXPECT_EQ(request->HTTPMethod(), "delete");
    EXPECT_EQ(request->URL()->absoluteString(), "http://127.0.0.1/item?id=7");
    EXPECT_FALSE(request->HTTPBody());
}

TEST(NKHTTPRequestSerializerBody, POSTWritesAFormBody)
{
    auto serializer = NKHTTPRequestSerializer::serializer();
    auto request = build(*serializer, "POST", "http://127.0.0.1/api",
                         Id(Dictionary::create({{Id("tag"), Id("font list")}, {Id("page"), Id(2)}, {Id("name"), Id("\xC3\xA9&=")}})));
    EXPECT_EQ(bodyText(request), "name=%C3%A9%26%3D&page=2&tag=font%20list");
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request->URL()->absoluteString(), "http://127.0.0.1/api");
}

TEST(NKHTTPRequestSerializerBody, POSTWithoutParametersHasEmptyBodyAndFormType)
{
    auto serializer = NKHTTPRequestSerializer::serializer();
    auto request = build(*serializer, "POST", "http://127.0.0.1/api", nullptr);
    ASSERT_TRUE(request->HTTPBody());
    EXPECT_EQ(request->HTTPBody()->length(), 0u);
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");
}

TEST(NKHTTPRequestSerializerBody, RequestHeadersWinOverDefaults)
{
    auto serializer = NKHTTPRequestSerializer::serializer();
    auto request = net::URLRequest::requestWithURL(foundation::URL::URLWithString("http://127.0.0.1/x"));
    request->setHTTPMethod("POST");
    request->setValue("text/plain", "content-type");
    request->setValue("fr;q=1", "Accept-Language");
    auto serialized = serializer->requestBySerializingRequest(request, nullptr, nullptr);
    EXPECT_EQ(serialized->valueForHTTPHeaderField("Content-Type"), "text/plain");
    EXPECT_EQ(serialized->valueForHTTPHeaderField("Accept-Language"), "fr;q=1");
    EXPECT_EQ(serialized->valueForHTTPHeaderField("User-Agent"), serializer->valueForHTTPHeaderField("User-Agent"));
}

TEST(NKHTTPRequestSerializerHeaders, AuthorizationAndRemoval)
{
    auto serializer = NKHTTPRequestSerializer::serializer();
    serializer->setAuthorizationHeaderFieldWithUsername("user", "p\xC3\xA4ss:word");
    EXPECT_EQ(serializer->valueForHTTPHeaderField("Authorization"), "Basic dXNlcjpww6Rzczp3b3Jk");
    auto request = build(*serializer, "GET", "http://127.0.0.1/", nullptr);
    EXPECT_EQ(request->valueForHTTPHeaderField("Authorization"), "Basic dXNlcjpww6Rzczp3b3Jk");
    serializer->clearAuthorizationHeader();
    EXPECT_FALSE(serializer->valueForHTTPHeaderField("Authorization"));
    serializer->setValue(std::nullopt, "User-Agent");
    EXPECT_FALSE(build(*serializer, "GET", "http://127.0.0.1/", nullptr)->valueForHTTPHeaderField("User-Agent"));
}

TEST(NKHTTPRequestSerializerHeaders, DefaultsAreAcceptLanguageAndUserAgent)
{
    auto serializer = NKHTTPRequestSerializer::serializer();
    auto headers = serializer->HTTPRequestHeaders();
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].first, "Accept-Language");
    EXPECT_EQ(headers[1].first, "User-Agent");
    // "<executable>/<version> (<distribution> <version>)", in ASCII.
    EXPECT_TRUE(std::regex_match(headers[1].second, std::regex("[\\x21-\\x7e]+/[0-9][0-9.]* \\([\\x20-\\x7e]+\\)"))) << headers[1].second;
}

TEST(NKHTTPRequestSerializerProperties, OnlyPropertiesThatWereSetAreMirrored)
{
    auto serializer = NKHTTPRequestSerializer::serializer();
    auto plain = build(*serializer, "POST", "http://127.0.0.1/", nullptr);
    EXPECT_EQ(plain->timeoutInterval(), net::URLRequest::kDefaultTimeout);
    EXPECT_FALSE(plain->hasExplicitTimeout());
    EXPECT_TRUE(plain->HTTPShouldHandleCookies());

    serializer->setTimeoutInterval(10);
    serializer->setHTTPShouldHandleCookies(true);
    auto configured = build(*serializer, "POST", "http://127.0.0.1/", nullptr);
    EXPECT_EQ(configured->timeoutInterval(), 10.0);
    EXPECT_EQ(configured->cachePolicy(), net::URLRequestCachePolicy::UseProtocolCachePolicy);
    EXPECT_EQ(serializer->changedRequestProperties(), (std::set<std::string>{"HTTPShouldHandleCookies", "timeoutInterval"}));
}

TEST(NKHTTPRequestSerializerQuery, CustomBlockAndItsError)
{
    auto serializer = NKHTTPRequestSerializer::serializer();
    serializer->setQueryStringSerializationWithBlock([](const Ref<net::URLRequest>&, const Id&, Ref<foundation::Error>*) {
        return std::optional<std::string>("custom=1");
    });
    EXPECT_EQ(bodyText(build(*serializer, "POST", "http://127.0.0.1/", Id(Dictionary::create()))), "custom=1");

    auto failure = foundation::Error::create("test", 42, "no");
    serializer->setQueryStringSerializationWithBlock([failure](const Ref<net::URLRequest>&, const Id&, Ref<foundation::Error>* error) {
        *error = failure;
        return std::optional<std::string>();
    });
    Ref<foundation::Error> error;
    EXPECT_FALSE(serializer->requestWithMethod("POST", "http://127.0.0.1/", Id(Dictionary::create()), &error));
    EXPECT_EQ(error, failure);

    serializer->setQueryStringSerializationWithStyle(NKHTTPRequestQueryStringSerializationStyle::Default);
    EXPECT_EQ(bodyText(build(*serializer, "POST", "http://127.0.0.1/", Id(Dictionary::create({{Id("a"), Id(1)}})))), "a=1");
}

TEST(NKHTTPRequestSerializerCopy, CopyHasItsOwnHeaders)
{
    auto serializer = NKHTTPRequestSerializer::serializer();
    serializer->setValue("one", "X-Test");
    auto copy = std::static_pointer_cast<NKHTTPRequestSerializer>(serializer->copy());
    serializer->setValue("two", "X-Test");
    EXPECT_EQ(copy->valueForHTTPHeaderField("X-Test"), "one");
}

TEST(NKJSONRequestSerializer, WritesJSONBodyOnlyForBodyMethods)
{
    auto serializer = NKJSONRequestSerializer::serializer();
    auto parameters = Id(Dictionary::create({{Id("b"), Id("x/y")}, {Id("a"), Id(1)}}));
    auto post = build(*serializer, "POST", "http://127.0.0.1/", parameters);
    EXPECT_EQ(post->valueForHTTPHeaderField("Content-Type"), "application/json");
    EXPECT_EQ(bodyText(post), "{\"b\":\"x\\/y\",\"a\":1}");
    auto get = build(*serializer, "GET", "http://127.0.0.1/", parameters);
    EXPECT_EQ(get->URL()->absoluteString(), "http://127.0.0.1/?a=1&b=x/y");
    auto bare = build(*serializer, "POST", "http://127.0.0.1/", nullptr);
    EXPECT_FALSE(bare->HTTPBody());
    EXPECT_FALSE(bare->valueForHTTPHeaderField("Content-Type"));
}

TEST(NKJSONRequestSerializer, InvalidParametersReportTheRequestError)
{
    auto serializer = NKJSONRequestSerializer::serializer();
    Ref<foundation::Error> error;
    auto request = serializer->requestWithMethod("POST", "http://127.0.0.1/", Id(foundation::Data::create("x")), &error);
    EXPECT_FALSE(request);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "com.ostrelle.error.serialization.request");
    EXPECT_EQ(error->code(), -1016);
    EXPECT_EQ(error->objectForUserInfoKey(foundation::NSLocalizedFailureReasonErrorKey).stringValue(),
              "The `parameters` argument is not valid JSON.");
}

TEST(NKPropertyListRequestSerializer, WritesAnXMLPropertyList)
{
    auto serializer = NKPropertyListRequestSerializer::serializer();
    auto request = build(*serializer, "PUT", "http://127.0.0.1/", Id(Dictionary::create({{Id("n"), Id(-3)}})));
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type"), "application/x-plist");
    const std::string body = bodyText(request);
    EXPECT_NE(body.find("<key>n</key>"), std::string::npos) << body;
    EXPECT_NE(body.find("<integer>-3</integer>"), std::string::npos) << body;
}

TEST(NKHTTPRequestSerializerCoding, ArchiveKeepsHeadersStyleAndOptions)
{
    auto serializer = NKJSONRequestSerializer::serializerWithWritingOptions(1);
    serializer->setValue("secret", "X-Token");
    auto data = foundation::KeyedArchiver::archivedDataWithRootObject(Id(serializer));
    ASSERT_TRUE(data);
    Ref<foundation::Error> error;
    auto decoded = foundation::KeyedUnarchiver::unarchiveObjectWithData(*data, &error).as<NKJSONRequestSerializer>();
    ASSERT_TRUE(decoded) << Id(error).description();
    EXPECT_EQ(decoded->writingOptions(), 1u);
    EXPECT_EQ(decoded->valueForHTTPHeaderField("X-Token"), "secret");
    EXPECT_EQ(decoded->HTTPRequestHeaders(), serializer->HTTPRequestHeaders());
}
