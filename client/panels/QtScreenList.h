#pragma once
// The desktop's screens as Qt reports them, the primary screen first.

#include "client/panels/IScreenList.h"

class CQtScreenList final : public IScreenList {
public:
    std::vector<ScreenArea> Screens() const override;
    static CQtScreenList& Instance();
};
