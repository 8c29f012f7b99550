/*
 * Checks that a promise passes one result to its completion callback, whichever of resolve and
 * reject arrives first. A table of settlement orders runs on one thread, including one where a
 * copy settles before the original. A second test follows a rejection's code, message and error
 * record into PromiseResult. The last lets several threads settle the same promises and counts the
 * deliveries.
 */
#include "bridge/Promise.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

using vivo::Promise;
using vivo::PromiseResult;
using vivo::Value;

TEST(Promise, SettlesOnceWhicheverCallComesFirst) {
    struct Case {
        const char* name;
        std::function<void(const Promise& promise, const Promise& copy)> settle;
        bool fulfilled;
        Value value;
        const char* code;
    } cases[] = {
        {"resolve twice",
         [](const Promise& p, const Promise&) {
             p.resolve(1);
             p.resolve(2);
         },
         true, 1, ""},
        {"resolve then reject",
         [](const Promise& p, const Promise&) {
             p.resolve("first");
             p.reject("E_LATE", "late");
         },
         true, "first", ""},
        {"reject then resolve",
         [](const Promise& p, const Promise&) {
             p.reject("E_FIRST", "first");
             p.resolve(3);
         },
         false, nullptr, "E_FIRST"},
        {"reject twice",
         [](const Promise& p, const Promise&) {
             p.reject("E_FIRST", "first");
             p.reject("E_SECOND", "second");
         },
         false, nullptr, "E_FIRST"},
        {"a copy settles first",
         [](const Promise& p, const Promise& copy) {
             copy.resolve(true);
             p.reject("E_LATE", "late");
         },
         true, true, ""},
    };
    for (const auto& c : cases) {
        int completions = 0;
        PromiseResult seen;
        // The callback writes to locals by reference, so completions and seen are declared before
        // the promise and outlive it.
        Promise promise([&](PromiseResult result) {
            ++completions;
            seen = std::move(result);
        });
        // Both handles must share one settled state: in the last case only the copy resolves, yet
        // the original has to report settled and its own reject must change nothing.
        const Promise copy = promise;
        c.settle(promise, copy);
        EXPECT_EQ(completions, 1) << c.name;
        EXPECT_TRUE(promise.settled()) << c.name;
        EXPECT_EQ(seen.fulfilled, c.fulfilled) << c.name;
        // A rejected case expects a null value, and a fulfilled one an empty code, so a losing
        // call may not leave part of its result behind.
        EXPECT_EQ(seen.value, c.value) << c.name;
        EXPECT_EQ(seen.code, c.code) << c.name;
    }
}

TEST(Promise, RejectionCarriesMessageAndErrorRecord) {
    PromiseResult seen;
    Promise promise([&](PromiseResult result) { seen = std::move(result); });
    promise.reject("E_LIBRETRO_START", "Core missing", vivo::Error{"VivoZizEzererev", 100, "m"});
    EXPECT_FALSE(seen.fulfilled);
    EXPECT_EQ(seen.message, "Core missing");
    ASSERT_TRUE(seen.error.has_value());
    EXPECT_EQ(seen.error->domain, "VivoZizEzererev");
    EXPECT_EQ(seen.error->code, 100);
    EXPECT_EQ(seen.error->message, "m");
}

TEST(Promise, RacingSettlementsFromManyThreadsDeliverExactlyOnce) {
    constexpr int kPromises = 200;
    constexpr int kThreads = 4;
    // Sized at construction because atomics cannot be moved, which rules out growing the vector
    // later.
    std::vector<std::atomic<int>> completions(kPromises);
    std::vector<Promise> promises;
    for (int i = 0; i < kPromises; ++i) {
        // The index is captured by value; by reference, the callbacks would all read the loop
        // variable after it is gone.
        promises.emplace_back([&completions, i](PromiseResult) { ++completions[i]; });
    }
    std::vector<std::thread> racers;
    for (int t = 0; t < kThreads; ++t) {
        racers.emplace_back([&promises, t] {
            for (const auto& promise : promises) {
                // Threads 0 and 2 resolve while 1 and 3 reject, so each promise gets four attempts
                // of both kinds.
                if (t % 2 == 0) {
                    promise.resolve(t);
                } else {
                    promise.reject("E_RACE", "race");
                }
            }
        });
    }
    // The counts are read only after the joins, when no thread can still add a late second
    // delivery.
    for (auto& racer : racers) {
        racer.join();
    }
    for (int i = 0; i < kPromises; ++i) {
        EXPECT_EQ(completions[i].load(), 1) << "promise " << i;
    }
}

} // namespace
