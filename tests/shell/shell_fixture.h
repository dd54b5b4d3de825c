#pragma once
// A running program for the shell tests: the application object with its
// three windows on the offscreen platform, and pictures written for the test.

#include "export/saveas.h"
#include "platform/widgets/errorbox.h"
#include "platform/widgets/spinedit.h"
#include "shell/About.h"
#include "shell/Application.h"
#include "shell/Main.h"
#include "support/test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '{';
    for (const QString &s : list)
        *os << " \"" << s.toStdString() << '"';
    *os << " }";
}

namespace shell_test {

// The colour of pixel (x, y) of the test pictures, as red, green, blue.
inline QRgb samplePixel(int x, int y)
{
    return qRgb((x * 7 + y) & 0xFF, (y * 5) & 0xFF, ((x + y) * 3) & 0xFF);
}

// A 24-bit Windows bitmap written byte by byte (rows bottom-up, padded to 4).
inline QByteArray bmp24(int width, int height)
{
    const int stride = (width * 3 + 3) & ~3;
    QByteArray pixels;
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < width; ++x) {
            const QRgb p = samplePixel(x, y);
            row[3 * x] = char(qBlue(p));
            row[3 * x + 1] = char(qGreen(p));
            row[3 * x + 2] = char(qRed(p));
        }
        pixels += row;
    }
    auto le = [](QByteArray &out, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    };
    QByteArray file("BM");
    le(file, 14 + 40 + std::uint32_t(pixels.size()), 4);
    le(file, 0, 4);
    le(file, 14 + 40, 4);
    le(file, 40, 4);
    le(file, std::uint32_t(width), 4);
    le(file, std::uint32_t(height), 4);
    le(file, 1, 2);
    le(file, 24, 2);
    le(file, 0, 4);
    le(file, std::uint32_t(pixels.size()), 4);
    le(file, 2835, 4);
    le(file, 2835, 4);
    le(file, 0, 4);
    le(file, 0, 4);
    return file + pixels;
}

inline QByteArray jpegBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, samplePixel(x, y));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// A JPEG whose header reads well but whose first component names a
// quantisation table that is never defined: libjpeg fails when decoding.
inline QByteArray jpegFailingInData(int width, int height)
{
    QByteArray bytes = jpegBytes(width, height);
    for (qsizetype i = 2; i + 1 < bytes.size(); ++i)
        if (quint8(bytes[i]) == 0xFF && quint8(bytes[i + 1]) == 0xC0) {
            bytes[i + 4 + 8] =
                3; // length(2) precision(1) height(2) width(2) count(1) id(1) sampling(1) table
            break;
        }
    return bytes;
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app = std::make_unique<shell::TApplication>();
        form = app->MainForm;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }

    void TearDown() override { app.reset(); }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Opens a picture as the "Ouvrir" command does, through the event
    // handler wrapper: a failure lands in the error box.
    scan::TMDIChild *open(const QString &path)
    {
        platform::runHandler([&] { form->OpenScanWindow(path); });
        QCoreApplication::processEvents();
        return form->dernier_enfant.data();
    }

    // Lets closed windows be destroyed.
    static void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    template <class T>
    T *child(const char *name) const
    {
        T *found = form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QTemporaryDir dir;
    std::unique_ptr<shell::TApplication> app;
    shell::TMainForm *form = nullptr;
    testing_support::ErrorBoxRecorder errors;
};

} // namespace shell_test
