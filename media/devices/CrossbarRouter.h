#pragma once
// The video inputs of an analog capture device (tuner, composite, S-Video, ...) as V4L2
// lists them, named by their connector type, and the switch between them. A device whose
// only inputs are camera sensors (a USB camera) has no router.
//
// Used on the capture owner's thread only.

#include <string>
#include <vector>

#include "media/devices/IV4l2Io.h"

class CCrossbarRouter {
public:
    enum Result { kOk = 0, kFail = -1, kPointer = -2 };

    // Builds the routing list; *result is kFail when the device has no analog inputs.
    CCrossbarRouter(IV4l2Io& io, int fd, int* result);

    int GetInputCount(int* count) const;
    int GetInputType(int index, int* type) const;
    // The connector name, truncated to size (with its terminator).
    int GetInputName(int index, char* buffer, int size) const;
    // Routes the index-th input (VIDIOC_S_INPUT).
    int SetInputIndex(int index);
    int LastRouted() const { return m_lastRouted; }

    // Physical connector type -> the name the input list shows.
    static const char* ConnectorName(int type);
    // The connector type of a V4L2 input from its type and name.
    static int ConnectorType(unsigned v4l2Type, const std::string& name);

private:
    struct Route {
        unsigned input;  // V4L2 input index
        int connectorType;
    };

    IV4l2Io& m_io;
    int m_fd;
    std::vector<Route> m_routes;  // the routing list
    int m_lastRouted = -1;
};
