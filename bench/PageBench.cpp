// Simulated photographs of text pages and their scores, for choosing and
// checking a threshold for pages lit unevenly.
//
//   page_bench make KIND SEED PHOTO.bmp CLEAN.bmp
//       a text page (DejaVu fonts, a few lines and shapes), clean, and as
//       photographed under KIND of light: even, gradient, vignette, shadow,
//       lowcontrast, spotlight (with sensor noise; JPEG is the caller's)
//   page_bench gray PHOTO.jpg GRAY.pgm
//       the converter's 256 x 256 gray working picture of the photo
//   page_bench reference GRAY.pgm WINDOW K OUT.pbm
//       Sauvola's formula read literally (O(window^2), in double) on it
//   page_bench score TRUTH.pbm OUT.pbm
//       ink F-measure and PSNR of OUT against TRUTH
#include "binarize/BinarizePipeline.h"
#include "binarize/StreamPlacer.h"
#include "binarize/WholePicture.h"
#include "imagefile/BmpFile.h"
#include "imagefile/JpegFile.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPage = 1024;

// The page's reflectance: text lines of made-up words in three sizes and
// two faces, a box, a rule and a filled disc.
QImage RenderPage(unsigned seed)
{
    QImage page(kPage, kPage, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    // One generator serves all the words in turn, so the seed settles the whole text.
    std::mt19937 random(seed);
    const auto word = [&random] {
        std::string w;
        // Two to eight letters; about one word in four starts with a capital.
        const int n = 2 + int(random() % 7);
        for (int i = 0; i < n; ++i)
            w += char((i == 0 && random() % 4 == 0 ? 'A' : 'a') + random() % 26);
        return w;
    };
    // The baseline of the next text line, which moves down by one and a half font sizes: 70, 166,
    // 238, 304, then in steps of 60 to 724. The loop's limit of 764 keeps the text clear of the
    // box, whose top edge is at 794.
    int y = 70;
    const int sizes[] = {64, 48, 44, 40};
    for (int line = 0; y < kPage - 260; ++line) {
        QFont font(line % 3 == 2 ? "DejaVu Serif" : "DejaVu Sans");
        font.setPixelSize(sizes[std::min(line, 3)]);
        font.setBold(line == 0);
        painter.setFont(font);
        std::string text;
        // Words are added until the line has at least 14 characters (the bold heading) or 30.
        // drawText does not wrap here, so whatever passes the right edge is cut off.
        while (text.size() < (line == 0 ? 14u : 30u))
            text += word() + " ";
        painter.drawText(60, y, QString::fromStdString(text));
        y += sizes[std::min(line, 3)] * 3 / 2;
    }
    painter.setPen(QPen(Qt::black, 10));
    painter.drawRect(60, kPage - 230, 360, 170);
    painter.drawLine(480, kPage - 200, kPage - 60, kPage - 200);
    // Set only now: the box above was drawn without a brush and stays an outline, while the disc
    // is filled.
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPointF(720, kPage - 110), 60, 60);
    return page;
}

// How much light falls on (u, v), both from 0 to 1.
double Light(const std::string& kind, double u, double v)
{
    // Full light at the top left corner, falling to 0.25 at the bottom right.
    if (kind == "gradient")
        return 1.0 - 0.75 * (0.6 * u + 0.4 * v);
    if (kind == "vignette") {
        // Divided by 0.5, the squared distance from the centre to a corner, so that r2 runs from 0
        // in the middle to 1 in the corners, where 0.2 of the light is left.
        const double r2 = ((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)) / 0.5;
        return 1.0 - 0.8 * r2;
    }
    // The shadow's edge runs from v = 0.35 at the left side to 0.85 at the right. At (0.1, 0.5)
    // the limit is 0.40, so the point is dark; at (0.9, 0.5) it is 0.80, so the point is lit.
    if (kind == "shadow")  // a phone's hard shadow over the lower left
        return v > 0.35 + 0.5 * u ? 0.35 : 1.0;
    if (kind == "lowcontrast")
        return 0.9 - 0.35 * u;
    if (kind == "spotlight") {
        const double d2 = (u - 0.6) * (u - 0.6) + (v - 0.4) * (v - 0.4);
        // The sum peaks at 1.35 and is cut to 1, which leaves an evenly bright spot of radius
        // about 0.15 around (0.6, 0.4); far from it the light sinks to 0.25.
        return std::min(1.0, 0.25 + 1.1 * std::exp(-d2 / 0.06));
    }
    return 1.0;  // even
}

// Spreads each gray level over the three bytes of a pixel. When tinted, 255 becomes 230, 245, 255
// and 100 becomes 90, 96, 100, as the divisions round down.
void SaveGray(const QImage& gray, const char* path, bool tinted)
{
    CImage out;
    out.Create(gray.width(), gray.height());
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* src = gray.constScanLine(y);
        BYTE* dest = out.GetLinePtr(y);
        for (int x = 0; x < gray.width(); ++x, dest += 3) {
            // Warm light: a little less blue than red, as under a lamp.
            dest[0] = BYTE(tinted ? src[x] * 230 / 255 : src[x]);
            dest[1] = BYTE(tinted ? src[x] * 245 / 255 : src[x]);
            dest[2] = src[x];
        }
    }
    SaveBmpFile(&out, path);
}

// Both files come from one rendered page, so the clean one is the truth for the photo pixel by
// pixel.
int Make(const std::string& kind, unsigned seed, const char* photoPath, const char* cleanPath)
{
    const QImage page = RenderPage(seed);
    SaveGray(page, cleanPath, false);
    // Ink and paper reflect 6 % and 85 % of the light (low contrast: 40 %
    // and 75 %); the sensor adds noise of 2.5 levels.
    const double ink = kind == "lowcontrast" ? 0.40 : 0.06, paper = kind == "lowcontrast" ? 0.75 : 0.85;
    // Seeded apart from the page's generator, so that the noise does not replay the numbers that
    // chose the words, yet the same seed still gives the same noise.
    std::mt19937 random(seed * 7919u + 1);
    std::normal_distribution<double> noise(0.0, 2.5);
    QImage photo(kPage, kPage, QImage::Format_Grayscale8);
    for (int y = 0; y < kPage; ++y) {
        const uchar* src = page.constScanLine(y);
        uchar* dest = photo.scanLine(y);
        for (int x = 0; x < kPage; ++x) {
            // Black maps to ink, white to paper, and antialiased edges fall in between. In full
            // light, before noise, ink is about 15 and paper about 217; at the dark end of the
            // gradient the paper is down to about 54.
            const double reflectance = ink + (paper - ink) * src[x] / 255.0;
            const double level =
                255.0 * reflectance * Light(kind, double(x) / kPage, double(y) / kPage) + noise(random);
            // Ink in a vignette's corner is at about level 3, so noise can take it below 0.
            // Without the clamp the cast would turn -2 into 254, a white speck.
            dest[x] = uchar(std::clamp(std::lround(level), 0L, 255L));
        }
    }
    SaveGray(photo, photoPath, true);
    return 0;
}

// The picture is made gray only once the JPEG has been read without a problem. One byte per pixel
// is then written, top row first, in the form that Reference reads back.
int Gray(const char* jpegPath, const char* grayPath)
{
    CImage work;
    CStreamPlacer placer(&work);
    if (StreamJpegFile(jpegPath, &placer) != ReadProblem::None || GrayWorkImage(&work, FALSE, FALSE) != 0)
        return 1;
    std::ofstream out(grayPath, std::ios::binary);
    out << "P5\n" << kWorkImageSize << " " << kWorkImageSize << "\n255\n";
    for (int y = 0; y < kWorkImageSize; ++y)
        for (int x = 0; x < kWorkImageSize; ++x)
            out.put(char(work.GetPixelPtr(x, y)[0]));
    return out ? 0 : 1;
}

// Gives one byte per pixel for both formats, a P4 bitmap becoming 0 for ink and 255 for paper.
// Fails on another magic than the caller asked for and on a file with too few pixel bytes. The
// header must have no comment lines.
bool ReadNetpbm(const char* path, const char* magic, int* w, int* h, std::vector<unsigned char>* pixels)
{
    std::ifstream in(path, std::ios::binary);
    std::string m;
    in >> m >> *w >> *h;
    if (m == "P5") {
        int maxval;
        in >> maxval;
    }
    // Takes exactly the one whitespace byte that ends the header. Skipping all whitespace would
    // also swallow first pixel bytes that happen to equal a blank or a newline.
    in.get();
    if (!in || m != magic)
        return false;
    // A P4 row is packed eight pixels to a byte and padded to a whole byte: a width of 10 takes 2
    // bytes.
    const size_t bytes = m == "P4" ? size_t((*w + 7) / 8) * *h : size_t(*w) * *h;
    std::vector<unsigned char> raw(bytes);
    in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(bytes));
    if (m == "P5") {
        *pixels = raw;
        return bool(in);
    }
    pixels->assign(size_t(*w) * *h, 0);
    // The leftmost pixel is the highest bit: x = 10 is bit 0x20 of the row's second byte.
    for (int y = 0; y < *h; ++y)
        for (int x = 0; x < *w; ++x)
            (*pixels)[size_t(y) * *w + x] = (raw[size_t(y) * ((*w + 7) / 8) + x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
    return bool(in);
}

// The reverse of the P4 reading: only the value 0 is ink, and each row starts with its bits clear,
// padding included.
void WritePbm(const char* path, int w, int h, const std::vector<unsigned char>& pixels)
{
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << w << " " << h << "\n";
    for (int y = 0; y < h; ++y) {
        std::vector<unsigned char> row(size_t((w + 7) / 8), 0);
        for (int x = 0; x < w; ++x)
            if (pixels[size_t(y) * w + x] == 0)
                row[x / 8] |= 0x80 >> (x % 8);
        out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
}

int Reference(const char* grayPath, int window, double k, const char* outPath)
{
    int w, h;
    std::vector<unsigned char> gray;
    if (!ReadNetpbm(grayPath, "P5", &w, &h, &gray))
        return 1;
    std::vector<unsigned char> out(gray.size());
    // The window reaches half to each side of the pixel, so 15 covers 15 pixels but 16 covers 17.
    // At the borders it is clipped and n counts what is left: for 15, a corner pixel sees 8 x 8 =
    // 64.
    const int half = window / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0, squares = 0, n = 0;
            for (int v = std::max(0, y - half); v <= std::min(h - 1, y + half); ++v)
                for (int u = std::max(0, x - half); u <= std::min(w - 1, x + half); ++u) {
                    const double g = gray[size_t(v) * w + u];
                    sum += g, squares += g * g, n += 1;
                }
            // Rounding can leave the variance of a flat window slightly below 0. Its root would be
            // NaN, the comparison below would fail and the pixel would turn to ink.
            const double m = sum / n, s = std::sqrt(std::max(0.0, squares / n - m * m));
            // With m = 100, s = 16 and k = 0.2 the threshold is 100 * (1 + 0.2 * (0.125 - 1)) =
            // 82.5. In a flat window s is 0 and t is m * (1 - k), so for k between 0 and 1 plain
            // paper stays white.
            const double t = m * (1 + k * (s / 128 - 1));
            out[size_t(y) * w + x] = gray[size_t(y) * w + x] > t ? 255 : 0;
        }
    WritePbm(outPath, w, h, out);
    return 0;
}

int Score(const char* truthPath, const char* outPath)
{
    int w, h, w2, h2;
    std::vector<unsigned char> truth, out;
    // The sizes must agree, because the pixels are compared by index.
    if (!ReadNetpbm(truthPath, "P4", &w, &h, &truth) || !ReadNetpbm(outPath, "P4", &w2, &h2, &out) || w != w2 ||
        h != h2)
        return 1;
    long long both = 0, truthInk = 0, outInk = 0, wrong = 0;
    for (size_t i = 0; i < truth.size(); ++i) {
        both += truth[i] == 0 && out[i] == 0;
        truthInk += truth[i] == 0;
        outInk += out[i] == 0;
        wrong += truth[i] != out[i];
    }
    // The guards give 0 where a picture has no ink, instead of dividing by zero. With 100 ink
    // pixels in the truth, 80 in the output and 60 in both, precision is 0.75, recall 0.6 and f
    // 0.667.
    const double precision = outInk ? double(both) / outInk : 0, recall = truthInk ? double(both) / truthInk : 0;
    const double f = precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;
    const double mse = double(wrong) * 255 * 255 / double(truth.size());
    // One wrong pixel in a hundred gives 20 dB. Equal pictures have no finite value and are
    // printed as 99.
    const double psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
    std::printf("%.3f %.1f\n", f, psnr);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make" && argc == 6) {
        // Must come before the QGuiApplication, which picks its platform when constructed; pages
        // can then be drawn without a display. Only this command draws text, so only it needs the
        // application object.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return Make(argv[2], unsigned(std::atoi(argv[3])), argv[4], argv[5]);
    }
    if (command == "gray" && argc == 4)
        return Gray(argv[2], argv[3]);
    if (command == "reference" && argc == 6)
        return Reference(argv[2], std::atoi(argv[3]), std::atof(argv[4]), argv[5]);
    if (command == "score" && argc == 4)
        return Score(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: page_bench make KIND SEED PHOTO.bmp CLEAN.bmp | gray PHOTO.jpg GRAY.pgm |\n"
                 "       reference GRAY.pgm WINDOW K OUT.pbm | score TRUTH.pbm OUT.pbm\n");
    return 2;
}
