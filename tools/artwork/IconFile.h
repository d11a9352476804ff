#pragma once
// The bytes of an .ico file holding `images` (square, ARGB with alpha 0 or
// 255), each as a 32-bit colour image with its 1-bit AND mask.
#include <QByteArray>
#include <QImage>
#include <vector>

namespace artwork {

QByteArray iconFileBytes(const std::vector<QImage>& images);

}  // namespace artwork
