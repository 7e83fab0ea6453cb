#pragma once
// The waterfall's history: a fixed number of spectrum lines of a fixed
// number of points, oldest first, and the intensity range the colour map
// spans (the z interval). Qwt asks it for the value at any (frequency, line)
// position: line position 0 is the newest line, the height the oldest.
// Used on the Qt GUI thread only.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <qwt_raster_data.h>

#include <cstdint>

class WaterfallData : public QwtRasterData {
  public:
    WaterfallData(const double minimumFrequency, const double maximumFrequency,
                  const uint64_t fftPoints, const unsigned int historyExtent);
    ~WaterfallData() override;
    WaterfallData(const WaterfallData&) = delete;
    WaterfallData& operator=(const WaterfallData&) = delete;

    // A new copy of the history and range; the caller owns it.
    WaterfallData* copy() const;
    void Copy(const WaterfallData* rhs);

    void Reset();
    void ResizeData(const double startFreq, const double stopFreq, const uint64_t fftPoints);

    // The stored value nearest to frequency x on line position y; 0.0
    // outside the data.
    double value(double x, double y) const override;
    // Where frequency x falls among the FFT points: point k sits at k, so the
    // nearest point is floor(position + 0.5).
    double pointPosition(double x) const;
    // Where line position y falls among the rows (0 the oldest): row r spans
    // [r, r + 1).
    double rowPosition(double y) const;
    QwtInterval range() const { return interval(Qt::ZAxis); }
    void setRange(const QwtInterval& r) { setInterval(Qt::ZAxis, r); }

    uint64_t GetNumFFTPoints() const { return _fftPoints; }
    uint64_t GetHistoryLength() const { return _historyLength; }
    // Appends a line (ignored unless it has the number of FFT points), after
    // one zero line per dropped frame.
    void addFFTData(const double* fftData, const uint64_t fftDataSize, const int droppedFrames);

    double* GetSpectrumDataBuffer() const { return _spectrumData; }
    void SetSpectrumDataBuffer(const double* data);

    int GetNumLinesToUpdate() const { return _numLinesToUpdate; }
    void SetNumLinesToUpdate(const int lines) { _numLinesToUpdate = lines; }
    void IncrementNumLinesToUpdate() { _numLinesToUpdate++; }

  private:
    void setBounds(double left, double width);

    double* _spectrumData;
    uint64_t _fftPoints;
    uint64_t _historyLength;
    int _numLinesToUpdate;
};
