// The quality gate: a picture passes when its mean luminance lies strictly inside the
// configured band and its PNG-compressed size per pixel byte (its entropy) exceeds the lower
// limit. Entropy, the costly measure, is only taken when luminance has passed.
#pragma once

struct FrameImage;

bool PassesQualityGate(const FrameImage& image);

// Mean BT.709 luma of the bitmap as k / 255, or -1.0 without bitmap bits.
double MeasureLuminance(const FrameImage& image);

// Bytes of the bitmap encoded as PNG (without signature) per byte of raw pixels, or -1.0 when
// there are no bitmap bits or the encoder fails.
double MeasureEntropy(const FrameImage& image);
