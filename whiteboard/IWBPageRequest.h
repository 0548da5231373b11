#pragma once
// What a canvas asks of a transfer dialog that moves its board's page pictures: bring
// this page to the front of the transfer's queue. UI thread only.

class IWBPageRequest {
public:
    virtual void RequestPage(int index) = 0;

protected:
    virtual ~IWBPageRequest() = default;
};
