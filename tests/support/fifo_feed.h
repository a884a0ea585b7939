// Feeding a FIFO that a run reads as its input: the run waits for more input meanwhile, so a
// test catches it at a known point instead of at a guessed moment.
#pragma once

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace quillmere::testing {

// Writes `lines` address lines ("user0@example.com", "user1@example.com", ..., each ending
// in CR LF) into the FIFO's write end `fifo`, in one write.
inline void Feed(int fifo, int lines) {
    std::string block;
    for (int i = 0; i < lines; ++i) {
        block += "user" + std::to_string(i) + "@example.com\r\n";
    }
    ASSERT_EQ(::write(fifo, block.data(), block.size()), static_cast<ssize_t>(block.size()));
}

}  // namespace quillmere::testing
