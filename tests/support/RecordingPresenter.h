#pragma once

#include "platform/Dialogs.h"

#include <functional>
#include <vector>

// Records the modal boxes instead of showing them; each is dismissed at once unless onShow
// runs events first (a box runs a nested event loop while it is shown).
class RecordingPresenter : public ModalPresenter {
public:
    RecordingPresenter() { setModalPresenter(this); }
    ~RecordingPresenter() override { setModalPresenter(nullptr); }

    void present(const ModalBox& box) override
    {
        boxes.push_back(box);
        if (onShow)
            onShow(box);
    }

    std::vector<ModalBox> boxes;
    std::function<void(const ModalBox&)> onShow;
};
