#pragma once
// Runs a third-party converter on outside input in a child process, so that its crashes, hangs,
// memory use and changes to process-wide state (fontconfig, signal handlers) stay out of the
// program. The child hands back one string through a pipe.
#include <functional>
#include <string>

namespace ovalon::picture_detail {

struct TIsolatedResult {
    bool Ok = false;
    std::string Output;   // what the work produced, when Ok
    std::string Problem;   // why not, when not Ok
};

// `work` runs in the child; it returns false (with `problem` set) when the input is refused.
TIsolatedResult RunIsolated(const std::function<bool(std::string& output, std::string& problem)>& work);

}   // namespace ovalon::picture_detail
