#pragma once
// DC-blocking second-order IIR in front of gain control and noise suppression.

class CDcFilter {
public:
    // In place; outputs saturate and truncate toward zero.
    void Process(short* pcm, int samples);

private:
    double m_w1 = 0.0;
    double m_w2 = 0.0;
};
