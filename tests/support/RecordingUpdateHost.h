#pragma once
// A stand-in for the application's answer to the update checks: every
// version a scheduled check announces goes to `found`, every release-notes
// address chosen in the dialog to `opened`.

#include "Vantrel/Shell/UpdateController.h"

#include <QUrl>

#include <string>
#include <vector>

namespace vantrel::testsupport {

class RecordingUpdateHost : public UpdateController::Host {
public:
    std::vector<std::string> found;
    std::vector<QUrl> opened;

    void onUpdateFound(const std::string& version) override { found.push_back(version); }
    void openLink(const QUrl& url) override { opened.push_back(url); }
};

} // namespace vantrel::testsupport
