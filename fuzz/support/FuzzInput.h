// Reading a fuzz input as the harnesses need it: a few choice bytes, then
// answers, each a length byte and that many bytes (cut short by the end of
// the input). Reads past the end give zeros and empty answers, so every
// input, however short, is a valid one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KyraxFuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return position_ >= size_; }
    std::size_t remaining() const { return empty() ? 0 : size_ - position_; }

    std::uint8_t byte()
    {
        return empty() ? 0 : data_[position_++];
    }

    std::uint16_t le16()
    {
        const std::uint16_t low = byte();
        return std::uint16_t(low | byte() << 8);
    }

    // Up to `count` bytes, fewer when the input ends first.
    std::vector<std::uint8_t> bytes(std::size_t count)
    {
        const std::size_t taken = count < remaining() ? count : remaining();
        std::vector<std::uint8_t> out(data_ + position_, data_ + position_ + taken);
        position_ += taken;
        return out;
    }

    // One length-prefixed answer.
    std::vector<std::uint8_t> answer() { return bytes(byte()); }

    std::vector<std::uint8_t> rest() { return bytes(remaining()); }

    std::string text(std::size_t count)
    {
        const std::vector<std::uint8_t> raw = bytes(count);
        return std::string(raw.begin(), raw.end());
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

} // namespace KyraxFuzz
