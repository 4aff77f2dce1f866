// A stand-in for the application library in the launcher's loader test: its
// application records the requests it is handed in the context it was started with.
#include "launch/ApplicationLibrary.h"

namespace {

class RecordingApplication final : public Quenlark::LaunchedApplication {
public:
    explicit RecordingApplication(Quenlark::LaunchContext &context) : m_context(context) {}
    void openURL(const QUrl &url) override { m_context.handedOver.append(url); }

private:
    Quenlark::LaunchContext &m_context;
};

} // namespace

#ifndef QUENLARK_FIXTURE_WITHOUT_ENTRY
extern "C" __attribute__((visibility("default"))) Quenlark::LaunchedApplication *
quenlark_start_application(Quenlark::LaunchContext &context) {
    return new RecordingApplication(context);
}
#else
extern "C" __attribute__((visibility("default"))) int quenlark_some_other_entry() { return 0; }
#endif
