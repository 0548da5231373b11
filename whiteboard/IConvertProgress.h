#pragma once
// The document converter's progress view (the frame's progress dialog implements it).
// Called on the converter's worker thread, and End also from the thread that cancels;
// an implementation that owns widgets posts to its own thread.

class IConvertProgress {
public:
    virtual void Begin() = 0;
    virtual void End() = 0;
    virtual void SetTotal(int n) = 0;
    virtual void Step(int i) = 0;

protected:
    virtual ~IConvertProgress() = default;
};
