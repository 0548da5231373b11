#pragma once
// What a send bit rate asked for in kbit/s means for the local camera's encoder: the
// nominal rate, the encoder's bit rate (80 %, at least 1,000 bit/s), and the frame rate
// and quality of the first rate-table row at or below the nominal rate; and the ceiling
// the send-rate controller plans with. Pure; used by the local video stream.

struct VideoRatePlan {
    int nominalBitRate;  // bit/s
    int encoderBitRate;  // bit/s
    int frameRate;       // also the key-frame interval: one key frame a second
    int quality;         // the row's quality x 0.8
};

VideoRatePlan PlanVideoBitRate(int kbitPerSecond);

// The maximum send bit rate in bit/s: kbit/s x 1000, with 0 and anything above
// 2,048,000 bit/s taken as 2,048,000.
int MaxSendBitRate(int kbitPerSecond);
