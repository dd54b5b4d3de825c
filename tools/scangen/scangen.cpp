#include "tools/scangen/scangen.h"

namespace scangen {

Scan generate(const Options &options)
{
    Scan s;
    s.image = QImage(options.width, options.height, QImage::Format_RGB32);
    s.image.fill(Qt::black);
    return s;
}

int Score::right() const
{
    int n = 0;
    for (const RowScore &r : rows)
        n += r.right ? 1 : 0;
    return n;
}

double Score::fraction() const
{
    return rows.empty() ? 0.0 : double(right()) / double(rows.size());
}

Score score(const Scan &, const scan::LineTable &, int, int, int)
{
    return {};
}

QByteArray truthTsv(const Scan &)
{
    return {};
}

} // namespace scangen
