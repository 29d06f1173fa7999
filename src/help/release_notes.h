// The text of the release notes window: plain lines separated by carriage returns (UTF-8).
#pragma once

#include <string>

namespace wrenlow::help {

// The heading, the thanks, the alpha caveat, the changes and plans for 2.00, the build history from
// build 70 down to build 54, the summary of 2.00 and the files the program needs.
std::string ReleaseNotesText();

// The version line the About box and the release notes share: "Version 2.0 (alpha build 70)".
std::string VersionLine();

}  // namespace wrenlow::help
