#pragma once
// Where a copied transcript goes: the system clipboard in the application
// (ClipboardTranscriptPasteboard), a recording fake in tests. Main thread.

#include <string>

namespace Quenlark {

class TranscriptPasteboarding {
public:
    virtual ~TranscriptPasteboarding() = default;
    virtual void copyTranscript(const std::string &text) = 0;
};

// The application's clipboard: cleared, then the text set as plain text.
class ClipboardTranscriptPasteboard final : public TranscriptPasteboarding {
public:
    void copyTranscript(const std::string &text) override;
};

} // namespace Quenlark
