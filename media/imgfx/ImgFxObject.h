#pragma once
// Base of every object the image-filter library hands out, so one free call deletes any.

class CImgFxObject {
public:
    virtual ~CImgFxObject() = default;
};
