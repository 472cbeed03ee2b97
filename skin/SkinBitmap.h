#pragma once

#include <QByteArrayView>
#include <QImage>

// Reads the stored skin's pictures, which are uncompressed 24-bit BMP files with their rows
// stored bottom-up (BI_RGB), straight into images ready to draw. The generic image reader would
// load every image format plugin to find the one it needs, and convert twice.
class TSkinBitmap
{
public:
    // A null image when the file is not such a BMP.
    static QImage read(QByteArrayView file);
};
