#pragma once
// The echo path's high-pass biquad (direct form II, double state), used on both sides
// of the echo canceller and on every played frame.

class CHighPassFilter {
public:
    double Step(double x)
    {
        double w0 = x + 1.97199877965507 * m_w1 - 0.97245709697104 * m_w2;
        double y = 0.97482716027204 * (w0 + m_w2) - 1.94964974303242 * m_w1;
        m_w2 = m_w1;
        m_w1 = w0;
        return y;
    }
    // In place on 16-bit samples: rounded and saturated.
    void Process(short* pcm, int samples);
    // In place on float samples (scaled to +-1).
    void Process(float* x, int samples);
    void Reset() { m_w1 = m_w2 = 0.0; }

private:
    double m_w1 = 0.0;
    double m_w2 = 0.0;
};
