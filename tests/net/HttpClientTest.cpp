// The HTTP client against the local test server: answers, failures,
// cancellation and shutdown, with requests started from several threads.
#include "app/facilities/fetch/HttpClient.h"
#include "support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

using vivo::HttpClient;
using vivo::HttpFailure;
using vivo::HttpRequest;
using vivo::HttpResponse;
using vivo::HttpResult;
using vivo::test::HttpTestServer;

// Only a failing test waits this long, since waits end as soon as their condition holds.
constexpr auto kPatience = std::chrono::seconds(60);

HttpRequest get(const std::string& url) {
    HttpRequest request;
    request.url = url;
    return request;
}

// Starts the request and waits (boundedly) for its one completion.
HttpResult fetch(HttpClient& client, HttpRequest request, vivo::HttpBodySink sink = {}) {
    // Shared with the completion, so one that arrives after the wait has given up still finds a
    // live promise. A second completion would make set_value throw.
    auto answer = std::make_shared<std::promise<HttpResult>>();
    auto future = answer->get_future();
    client.start(
        std::move(request), [answer](HttpResult result) { answer->set_value(std::move(result)); },
        std::move(sink));
    if (future.wait_for(kPatience) != std::future_status::ready) {
        ADD_FAILURE() << "no completion";
        return HttpFailure{"none", "no completion"};
    }
    return future.get();
}

// Reduces a result to one string for comparing. "answered" stands for any response, whatever its
// HTTP status, so tests that care check the status themselves.
std::string failureCode(const HttpResult& result) {
    const auto* failure = std::get_if<HttpFailure>(&result);
    return failure != nullptr ? failure->code : "answered";
}

// Completions counted as they come, from whichever thread.
class Completions {
  public:
    // The returned completion points back at this object, so every request using it must have
    // completed before the object goes out of scope.
    HttpClient::Completion add() {
        return [this](HttpResult result) {
            std::lock_guard guard(lock_);
            codes_.push_back(failureCode(result));
            changed_.notify_all();
        };
    }
    // Returns what has come so far even when the wait times out, so callers must compare the size
    // or the whole list. A count of 0 reads the list without waiting.
    std::vector<std::string> waitFor(size_t count) {
        std::unique_lock guard(lock_);
        changed_.wait_for(guard, kPatience, [&] { return codes_.size() >= count; });
        return codes_;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> codes_;
};

class HttpClientTest : public testing::Test {
  protected:
    // Declared before the client, so the client is destroyed while the server still exists.
    HttpTestServer server;
    HttpClient client;
};

TEST_F(HttpClientTest, ResponseKeepsTheFinalHeadersInOrderAndTheFinalUrl) {
    const auto headers = fetch(client, get(server.baseUrl() + "/headers"));
    ASSERT_EQ(failureCode(headers), "answered");
    const auto& response = std::get<HttpResponse>(headers);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.statusText, "OK");
    EXPECT_EQ(response.body, "headers");
    EXPECT_EQ(response.bodySize, 7u);
    // Only the repeated names are compared. Their interleaved order has to survive, so the client
    // may neither group headers by name nor join equal names into one.
    std::vector<std::pair<std::string, std::string>> repeated;
    for (const auto& header : response.headers) {
        if (header.first == "X-Multi" || header.first == "Set-Cookie") {
            repeated.push_back(header);
        }
    }
    EXPECT_EQ(
        repeated,
        (vivo::HttpHeaders{
            {"X-Multi", "one"}, {"Set-Cookie", "a=1"}, {"X-Multi", "two"}, {"Set-Cookie", "b=2"}}));

    // The redirects' own headers (Location) are not the answer's.
    const auto redirected = fetch(client, get(server.baseUrl() + "/redirect/2"));
    ASSERT_EQ(failureCode(redirected), "answered");
    const auto& final = std::get<HttpResponse>(redirected);
    EXPECT_EQ(final.status, 200);
    // The reported address is where the redirects ended, not the one asked for.
    EXPECT_EQ(final.url, server.baseUrl() + "/echo");
    for (const auto& header : final.headers) {
        EXPECT_NE(header.first, "Location");
    }
}

TEST_F(HttpClientTest, SinkTakesTheBodyInsteadOfMemory) {
    std::string received;
    const auto result =
        fetch(client, get(server.baseUrl() + "/bytes/300000"), [&](std::string_view bytes) {
            received.append(bytes);
            return true;
        });
    ASSERT_EQ(failureCode(result), "answered");
    const auto& response = std::get<HttpResponse>(result);
    // The body stays empty because the sink took it, yet bodySize still counts the bytes that
    // passed through.
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(response.bodySize, 300000u);
    ASSERT_EQ(received.size(), 300000u);
    // Byte i holds i % 256, so byte 255 is 255 and byte 256 is 0 again; a lost or repeated piece
    // shifts the pattern unless its length is a multiple of 256. The cast matters because plain
    // char may be signed: 200 would read as -56.
    for (size_t i = 0; i < received.size(); ++i) {
        ASSERT_EQ(static_cast<unsigned char>(received[i]), i % 256) << i;
    }

    // A sink that returns false ends the request with its own failure code, even though the server
    // did answer.
    const auto refused = fetch(client, get(server.baseUrl() + "/bytes/1000"),
                               [](std::string_view) { return false; });
    EXPECT_EQ(failureCode(refused), HttpFailure::kSinkFailed);
}

TEST(HttpClientLimit, BodiesInMemoryStopAtTheCap) {
    HttpTestServer server;
    // The argument caps bodies kept in memory, in bytes. The cap itself is still allowed: 1000
    // bytes pass and 1001 fail.
    HttpClient client(1000);
    const auto atCap = fetch(client, get(server.baseUrl() + "/bytes/1000"));
    ASSERT_EQ(failureCode(atCap), "answered");
    EXPECT_EQ(std::get<HttpResponse>(atCap).body.size(), 1000u);
    EXPECT_EQ(failureCode(fetch(client, get(server.baseUrl() + "/bytes/1001"))),
              HttpFailure::kTooLarge);
    // A sink is not held to the cap.
    EXPECT_EQ(failureCode(fetch(client, get(server.baseUrl() + "/bytes/5000"),
                                [](std::string_view) { return true; })),
              "answered");
}

// Whether the server announces the length or not, a streamed body stops at
// its request's cap and the sink gets no more than the cap.
TEST_F(HttpClientTest, StreamedBodiesStopAtTheirRequestsCap) {
    for (const char* route : {"/bytes/", "/unsized/"}) {
        for (const auto& [length, code] :
             std::vector<std::pair<int, std::string>>{{1000, "answered"},
                                                      {1001, HttpFailure::kTooLarge},
                                                      {300000, HttpFailure::kTooLarge}}) {
            auto request = get(server.baseUrl() + route + std::to_string(length));
            // Streamed bodies take their cap from the request, not from the client.
            request.maxStreamedBytes = 1000;
            size_t received = 0;
            const auto result = fetch(client, request, [&](std::string_view bytes) {
                received += bytes.size();
                return true;
            });
            EXPECT_EQ(failureCode(result), code) << route << length;
            // A refused body may have reached the sink in part, anywhere from nothing up to 1000
            // bytes, so whoever stores the bytes must discard them on failure.
            EXPECT_LE(received, 1000u) << route << length;
        }
    }
}

TEST_F(HttpClientTest, RequestsThatCannotBeMadeFailBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        HttpRequest request;
        const char* code;
    };
    const std::string base = server.baseUrl();
    // The defaults form a valid request, so each case below is wrong in the one part it names.
    const auto make = [](std::string url, std::string method = "GET",
                         vivo::HttpHeaders headers = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        HttpRequest request;
        request.url = std::move(url);
        request.method = std::move(method);
        request.headers = std::move(headers);
        request.timeout = timeout;
        return request;
    };
    // The scheme is compared without regard to case: "HTTP" is let through and fails only on
    // connecting, hence the network code. Line breaks are refused because they would end a header
    // early and start another line. The nul case passes a length of 2, since a plain literal would
    // stop before the nul.
    const std::vector<Case> cases = {
        {"file url", make("file:///etc/passwd"), HttpFailure::kNotAllowed},
        {"no scheme", make("127.0.0.1/echo"), HttpFailure::kNotAllowed},
        {"scheme in capitals", make("HTTP://127.0.0.1:1/"), HttpFailure::kNetwork},
        {"line break in url", make(base + "/echo\r\nX: y"), HttpFailure::kInvalid},
        {"empty method", make(base + "/echo", ""), HttpFailure::kInvalid},
        {"method with a space", make(base + "/echo", "GET /"), HttpFailure::kInvalid},
        {"header name with colon", make(base + "/echo", "GET", {{"A:B", "1"}}),
         HttpFailure::kInvalid},
        {"header value with line feed", make(base + "/echo", "GET", {{"A", "1\nB: 2"}}),
         HttpFailure::kInvalid},
        {"header value with nul", make(base + "/echo", "GET", {{"A", std::string("1\0", 2)}}),
         HttpFailure::kInvalid},
        {"no timeout", make(base + "/echo", "GET", {}, std::chrono::milliseconds(0)),
         HttpFailure::kInvalid},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(failureCode(fetch(client, testCase.request)), testCase.code) << testCase.name;
    }
}

TEST_F(HttpClientTest, CancelledAndShutDownRequestsCompleteOnceWithCancelled) {
    Completions completions;
    const auto slow = client.start(get(server.baseUrl() + "/slow/60000"), completions.add());
    // The completion has to come from the cancelling itself, without waiting for the slow answer.
    client.cancel(slow);
    EXPECT_EQ(completions.waitFor(1), (std::vector<std::string>{HttpFailure::kCancelled}));
    client.cancel(slow); // already done: nothing more

    for (int i = 0; i < 3; ++i) {
        client.start(get(server.baseUrl() + "/slow/60000"), completions.add());
    }
    client.shutDown();
    // Every completion has run by the time shutDown() returns.
    EXPECT_EQ(completions.waitFor(0).size(), 4u);
    // A client that is shut down still completes new requests, as cancelled, so a caller is not
    // left waiting.
    client.start(get(server.baseUrl() + "/echo"), completions.add());
    EXPECT_EQ(completions.waitFor(5), (std::vector<std::string>(5, HttpFailure::kCancelled)));
}

TEST_F(HttpClientTest, RequestsFromManyThreadsAllComplete) {
    Completions completions;
    std::vector<std::thread> senders;
    for (int thread = 0; thread < 4; ++thread) {
        // The thread number is captured by value because the loop goes on changing its variable
        // while the senders run.
        senders.emplace_back([&, thread] {
            for (int i = 0; i < 10; ++i) {
                HttpRequest request = get(server.baseUrl() + "/echo");
                request.method = "PUT";
                // Gives each request a body of its own: thread 2 at i = 3 sends "203".
                request.body = std::to_string(thread * 100 + i);
                client.start(request, completions.add());
                // Each sender mixes in one request to a refused port, so failures and answers
                // complete side by side: 4 × 10 answered and 4 × 1 failed make 44.
                if (i == 5) {
                    client.start(get("http://127.0.0.1:" +
                                     std::to_string(HttpTestServer::refusedPort()) + "/"),
                                 completions.add());
                }
            }
        });
    }
    // Joining only ensures that every request has been started; completions may still be on their
    // way, so waitFor does the waiting.
    for (auto& sender : senders) {
        sender.join();
    }
    const auto codes = completions.waitFor(44);
    ASSERT_EQ(codes.size(), 44u);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "answered"), 40);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), HttpFailure::kNetwork), 4);
}

} // namespace
