// Version values parsed strictly from text: the whole text must be recognised,
// or the constructor throws TdsError<std::runtime_error> naming how many
// characters were left. Values compare on their components only.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "foundation/tds_error.h"

namespace VersionDetails {

// One decimal component: non-empty, starting with a digit, nothing after the
// number, within the int range. Throws otherwise.
int parseComponent(const std::string& piece);

// Dotted numbers. On entry `count` is the destination's capacity, on return the
// number of components stored; returns how many characters were not consumed.
struct Parser {
    size_t operator()(const std::string& text, size_t& count, int* destination) const;
};

template <size_t N, class ComponentParser, size_t Min>
class Base {
  public:
    explicit Base(const std::string& text) { init(text); }

    int component(size_t index) const { return components_.at(index); }
    const std::string& source() const { return text_; }

    bool operator==(const Base& other) const { return components_ == other.components_; }
    bool operator!=(const Base& other) const { return !(*this == other); }
    bool operator<(const Base& other) const { return components_ < other.components_; }
    bool operator>(const Base& other) const { return other < *this; }
    bool operator<=(const Base& other) const { return !(other < *this); }
    bool operator>=(const Base& other) const { return !(*this < other); }

  protected:
    std::array<int, N> components_{};
    std::string text_;

  private:
    void init(const std::string& text) {
        components_.fill(0);
        size_t count = N;
        const size_t unrecognised = ComponentParser()(text, count, components_.data());
        if (unrecognised != 0) {
            TDS_THROW(std::runtime_error(
                "Failed to parse [" + text + "] version string completely." +
                " Number of unrecognised characters is " + std::to_string(unrecognised)));
        }
        if (count < Min) {
            TDS_THROW(std::runtime_error("Failed to parse [" + text +
                                         "] version string. The string is too short"));
        }
        text_ = text;
    }
};

}  // namespace VersionDetails

// Four dotted numbers, such as the auto-update component's "2.8.40.26".
using DottedVersion = VersionDetails::Base<4, VersionDetails::Parser, 4>;
