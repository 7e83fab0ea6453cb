/*
 * Stores the lines in one flat array, row after row with the newest last, and answers Qwt's
 * lookups in plot coordinates. addFFTData scrolls the rows towards the start and writes the new
 * line at the end; value() finds its row and column through rowPosition and pointPosition. Point
 * count and buffer have to change together, as they do in Copy and ResizeData, because lookups
 * index the buffer by the current counts.
 */
#include "WaterfallData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

WaterfallData::WaterfallData(const double minimumFrequency, const double maximumFrequency,
                             const uint64_t fftPoints, const unsigned int historyExtent)
    : _spectrumData(nullptr), _fftPoints(fftPoints), _historyLength(historyExtent),
      _numLinesToUpdate(-1)
{
    setBounds(minimumFrequency, maximumFrequency - minimumFrequency);
    setInterval(Qt::ZAxis, QwtInterval(-200.0, 0.0));
    _spectrumData = new double[_fftPoints * _historyLength]();
}

WaterfallData::~WaterfallData()
{
    delete[] _spectrumData;
}

// The y interval equals the number of lines, so one unit of y stands for one line.
void WaterfallData::setBounds(double left, double width)
{
    setInterval(Qt::XAxis, QwtInterval(left, left + width));
    setInterval(Qt::YAxis, QwtInterval(0.0, static_cast<double>(_historyLength)));
}

void WaterfallData::Reset()
{
    std::fill(_spectrumData, _spectrumData + _fftPoints * _historyLength, 0.0);
    _numLinesToUpdate = -1;
}

// Takes over the other's point count and x bounds but keeps its own number of lines.
void WaterfallData::Copy(const WaterfallData* rhs)
{
    const QwtInterval x = interval(Qt::XAxis), rx = rhs->interval(Qt::XAxis);
    if (_fftPoints != rhs->GetNumFFTPoints() || !qFuzzyCompare(x.minValue(), rx.minValue()) ||
        !qFuzzyCompare(x.maxValue(), rx.maxValue())) {
        _fftPoints = rhs->GetNumFFTPoints();
        setBounds(rx.minValue(), rx.width());
        delete[] _spectrumData;
        _spectrumData = new double[_fftPoints * _historyLength]();
    }
    Reset();
    // The other's history may be longer or shorter: copy what both hold.
    const uint64_t rows = std::min(_historyLength, rhs->GetHistoryLength());
    std::copy(rhs->GetSpectrumDataBuffer(), rhs->GetSpectrumDataBuffer() + rows * _fftPoints,
              _spectrumData);
    SetNumLinesToUpdate(rhs->GetNumLinesToUpdate());
    setRange(rhs->range());
}

WaterfallData* WaterfallData::copy() const
{
    const QwtInterval x = interval(Qt::XAxis);
    auto* d = new WaterfallData(x.minValue(), x.maxValue(), _fftPoints,
                                static_cast<unsigned int>(_historyLength));
    // The new object starts with the default z range; this brings over the stored lines, the range
    // and the update count.
    d->Copy(this);
    return d;
}

// The history is lost in either case: an unchanged shape is cleared in place, a changed one gets a
// new buffer.
void WaterfallData::ResizeData(const double startFreq, const double stopFreq,
                               const uint64_t fftPoints)
{
    const QwtInterval x = interval(Qt::XAxis);
    if (fftPoints == _fftPoints && x.width() == stopFreq - startFreq && x.minValue() == startFreq) {
        Reset();
        return;
    }
    setBounds(startFreq, stopFreq - startFreq);
    _fftPoints = fftPoints;
    delete[] _spectrumData;
    _spectrumData = new double[_fftPoints * _historyLength];
    // The new array holds indeterminate values until this clears it.
    Reset();
}

// With 1024 points over 0 to 4000, x = 2000 gives 0.5 * 1023 = 511.5, and x = 4000 gives 1023, the
// last point.
double WaterfallData::pointPosition(double x) const
{
    const QwtInterval xi = interval(Qt::XAxis);
    return (x - xi.minValue()) / xi.width() *
           static_cast<double>(static_cast<int64_t>(_fftPoints) - 1);
}

// With 200 lines, y = 0 gives 199, the newest row, and y = 200 gives 0.
double WaterfallData::rowPosition(double y) const
{
    const double height = interval(Qt::YAxis).width();
    return (1.0 - y / height) * static_cast<double>(static_cast<int64_t>(_historyLength) - 1);
}

double WaterfallData::value(double x, double y) const
{
    const double height = interval(Qt::YAxis).width(), width = interval(Qt::XAxis).width();
    const auto H = static_cast<int64_t>(_historyLength);
    const auto N = static_cast<int64_t>(_fftPoints);
    // The negated tests also catch NaN, and a zero width or height must not reach the divisions
    // below.
    if (H < 1 || N < 1 || !(height > 0) || !(width > 0))
        return 0.0;
    // Signed, and each coordinate checked on its own: a position outside the
    // data (panned or zoomed out) reads 0 rather than a neighbouring row.
    const double rowf = std::floor(rowPosition(y));
    const double colf = std::floor(0.5 + pointPosition(x));
    // Compared as doubles before the casts, because converting an out-of-range double to an
    // integer is undefined.
    if (!(rowf >= 0 && rowf < static_cast<double>(H) && colf >= 0 && colf < static_cast<double>(N)))
        return 0.0;
    return _spectrumData[static_cast<int64_t>(rowf) * N + static_cast<int64_t>(colf)];
}

void WaterfallData::addFFTData(const double* fftData, const uint64_t fftDataSize,
                               const int droppedFramesCount)
{
    if (fftDataSize != _fftPoints)
        return;
    const auto H = static_cast<int64_t>(_historyLength);
    if (H < 1)
        return;
    int64_t dropped = droppedFramesCount < 0 ? 0 : droppedFramesCount;
    // With 200 lines and 2 dropped frames, 197 rows move down by 3 indices, rows 197 and 198
    // become zero and the new line goes to row 199. When more frames were dropped than fit, all
    // rows but the last are zeroed.
    int64_t keep = H - 1 - dropped;
    if (keep < 0) {
        keep = 0;
        dropped = H - 1;
    }
    const auto N = static_cast<size_t>(_fftPoints);
    if (keep > 0)
        std::memmove(_spectrumData, _spectrumData + (dropped + 1) * N,
                     static_cast<size_t>(keep) * N * sizeof(double));
    if (dropped > 0)
        std::fill(_spectrumData + keep * N, _spectrumData + (keep + dropped) * N, 0.0);
    std::copy(fftData, fftData + N, _spectrumData + (H - 1) * N);
}

// data must hold points times lines values, in the same row order.
void WaterfallData::SetSpectrumDataBuffer(const double* data)
{
    std::copy(data, data + _fftPoints * _historyLength, _spectrumData);
}
