// Draws the example's pictures: backdrop.jpg (a night-sky gradient with soft glows) and logo.bmp (a ring of
// coloured segments). Build and run from examples/:
//   g++ -std=c++20 -fPIC tools/make_pictures.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/make_pictures
//   /tmp/make_pictures
#include <cmath>

#include <QColor>
#include <QImage>

namespace {

// A Gaussian falloff: 1 at (cx, cy), about 0.37 one radius away, near 0 a few radii out.
double Glow(double x, double y, double cx, double cy, double radius) {
    const double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (radius * radius);
    return std::exp(-d2);
}

QImage Backdrop() {
    QImage image(512, 512, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // t runs from 0 on the top row to 1 on the bottom, so red and green rise downward
            // while blue falls from 130 to 60.
            const double t = y / 511.0;
            double r = 10 + 40 * t, g = 12 + 10 * t, b = 60 + 70 * (1 - t);
            // Two glows add colour on top of the gradient, and their sums can pass 255, hence the
            // clamp when the pixel is set.
            const double a = Glow(x, y, 140, 180, 120), c = Glow(x, y, 400, 330, 150);
            r += 90 * a + 30 * c;
            g += 40 * a + 70 * c;
            b += 120 * a + 110 * c;
            // Sparse small stars.
            const unsigned hash = static_cast<unsigned>(x * 73856093u ^ y * 19349663u);
            // The hash depends only on x and y, so the stars fall on the same pixels on every run.
            if (hash % 997 == 0) r = g = b = 255;
            image.setPixel(x, y, qRgb(std::min(255.0, r), std::min(255.0, g), std::min(255.0, b)));
        }
    }
    return image;
}

QImage Logo() {
    QImage image(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The centre lies between pixels 127 and 128, so the ring is symmetric about the
            // image's middle.
            const double dx = x - 127.5, dy = y - 127.5;
            const double radius = std::sqrt(dx * dx + dy * dy);
            QColor colour(24, 24, 40);
            // Hues fill radii 70 to 118 and a near-white disc fills radius 50 and less, while the
            // gap between them and the outside stay dark.
            if (radius > 70 && radius < 118) {
                // Adding π maps atan2's range of −π to π onto 0 to 2π, so angle/2π is a hue
                // fraction; fmod wraps the 0.05 shift back below 1.
                const double angle = std::atan2(dy, dx) + M_PI;
                colour = QColor::fromHsvF(std::fmod(angle / (2 * M_PI) + 0.05, 1.0), 0.75, 0.95);
            } else if (radius <= 50) {
                colour = QColor(240, 240, 255);
            }
            image.setPixel(x, y, colour.rgb());
        }
    }
    return image;
}

}   // namespace

int main() {
    // The && skips the logo when the backdrop fails to save, and status 1 reports either failure.
    const bool ok = Backdrop().save("backdrop.jpg", "JPG", 88) && Logo().save("logo.bmp", "BMP");
    return ok ? 0 : 1;
}
