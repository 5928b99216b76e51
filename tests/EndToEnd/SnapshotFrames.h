#pragma once

// The places of the elements of an application window, read from the
// "-frames.txt" file its debug snapshot writes: one line per accessible
// element, its role, its texts and " at X,Y WxH" in screen coordinates.

#include "EndToEnd/DesktopSession.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::e2e {

struct FramedElement {
    std::string role;
    // The whole line without its place: role and texts.
    std::string text;
    Frame frame;

    int centerX() const { return frame.x + frame.width / 2; }
    int centerY() const { return frame.y + frame.height / 2; }
};

class SnapshotFrames {
public:
    SnapshotFrames() = default;
    explicit SnapshotFrames(const std::string& file)
    {
        std::size_t begin = 0;
        while (begin < file.size()) {
            std::size_t end = file.find('\n', begin);
            if (end == std::string::npos)
                end = file.size();
            const std::string line = file.substr(begin, end - begin);
            begin = end + 1;
            const auto at = line.rfind(" at ");
            FramedElement element;
            if (at == std::string::npos ||
                std::sscanf(line.c_str() + at, " at %d,%d %dx%d", &element.frame.x, &element.frame.y,
                            &element.frame.width, &element.frame.height) != 4)
                continue;
            const auto first = line.find_first_not_of(' ');
            element.text = line.substr(first, at - first);
            element.role = element.text.substr(0, element.text.find(' '));
            elements_.push_back(std::move(element));
        }
    }

    const std::vector<FramedElement>& elements() const { return elements_; }

    // The first element of the role whose texts contain `part`.
    std::optional<FramedElement> find(const std::string& role, const std::string& part) const
    {
        for (const auto& element : elements_)
            if (element.role == role && element.text.find(part) != std::string::npos && element.frame.width > 0)
                return element;
        return std::nullopt;
    }

private:
    std::vector<FramedElement> elements_;
};

} // namespace vantrel::e2e
