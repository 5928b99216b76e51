#pragma once
// A stand-in for what drives a tray presenter: each click goes to `clicks`
// with its place in `anchors`, each chosen menu entry's id to `chosen`.

#include "Vantrel/MenuBar/TrayPresenter.h"

#include <QRect>

#include <optional>
#include <vector>

namespace vantrel::testsupport {

class RecordingTrayPresenterHost : public TrayPresenterHost {
public:
    std::vector<TrayPresenter::Click> clicks;
    std::vector<std::optional<QRect>> anchors;
    std::vector<int> chosen;

    void onClick(TrayPresenter::Click click, std::optional<QRect> anchor) override
    {
        clicks.push_back(click);
        anchors.push_back(anchor);
    }
    void onMenuEntry(int entryId) override { chosen.push_back(entryId); }
};

} // namespace vantrel::testsupport
