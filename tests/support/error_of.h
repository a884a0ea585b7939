// Running work that must fail and reading the core's error it fails with: its message
// (`ErrorOf`), or the error itself (`CaughtError`) when a test checks the file it names, its
// role or its system code.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "processing/platform/errors.h"

namespace quillmere::testing {

// The message of what `ErrorOf` and `CaughtError` give when the work threw nothing; the test
// has failed already, and a comparison of the message with the one expected fails at its line.
inline constexpr std::string_view kNoError = "(no error)";

// Runs `work` and gives the `ErrorType` (`Error` or `IoError`) it throws. When it throws
// nothing, fails the test and gives an error whose message is `kNoError` (no file, no role,
// code 0). Any other exception passes through, so that a test of an `IoError` fails on a
// plain `Error`.
template <class ErrorType = Error, class Work>
ErrorType CaughtError(Work&& work) {
    static_assert(std::is_same_v<ErrorType, Error> || std::is_same_v<ErrorType, IoError>);
    try {
        std::forward<Work>(work)();
    } catch (const ErrorType& error) {
        return error;
    }
    ADD_FAILURE() << "expected " << (std::is_same_v<ErrorType, IoError> ? "an IoError" : "an error")
                  << ", but nothing was thrown";
    if constexpr (std::is_same_v<ErrorType, IoError>) {
        return IoError(0, std::string(kNoError));
    } else {
        return Error(std::string(kNoError));
    }
}

// The message of the `ErrorType` that `work` throws: `kNoError` (and a failed test) when it
// throws nothing.
template <class ErrorType = Error, class Work>
std::string ErrorOf(Work&& work) {
    return CaughtError<ErrorType>(std::forward<Work>(work)).what();
}

}  // namespace quillmere::testing
