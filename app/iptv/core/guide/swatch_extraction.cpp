/*
 * Reduces pixels to at most 16 representative colours and picks a vibrant, a dark vibrant and a
 * dominant one among them. quantize counts the pixels for each 15-bit colour, drops the ignored
 * colours and returns the rest unchanged when they are few enough; otherwise medianCut splits
 * boxes, which are ranges of positions in one shared colour array. swatches then scores the
 * outcome against three lightness targets, one after the other. The order of boxes, swatches and
 * targets decides ties, so reordering steps can change the result.
 */
#include "app/iptv/core/guide/swatch_extraction.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace zorvan {

namespace {

// One slot for each 15-bit index: red in bits 10 to 14, green in 5 to 9, blue in 0 to 4.
constexpr int histogramSize = 1 << 15;

int red5(int index)
{
    return (index >> 10) & 0x1F;
}
int green5(int index)
{
    return (index >> 5) & 0x1F;
}
int blue5(int index)
{
    return index & 0x1F;
}

// The three low bits of each channel stay zero, so the highest value, 31, becomes 248 and not 255.
// Alpha stays 0; callers that need an opaque colour add it.
Argb rgb888(int r5, int g5, int b5)
{
    return (Argb(r5 << 3) << 16) | (Argb(g5 << 3) << 8) | Argb(b5 << 3);
}

Argb rgb888Of(int index)
{
    return rgb888(red5(index), green5(index), blue5(index));
}

enum class Component { red, green, blue };

// Moves `component`'s field to the top 5 bits so that the indexes sort by it;
// applied twice it gives the index back.
int withComponentFirst(int index, Component component)
{
    switch (component) {
    case Component::red:
        return index;
    case Component::green:
        // Swaps green with red, which is why a second pass undoes it: red 1, green 2, blue 3 is
        // index 1091 and becomes 2083, then 1091 again.
        return (green5(index) << 10) | (red5(index) << 5) | blue5(index);
    case Component::blue:
        return (blue5(index) << 10) | (green5(index) << 5) | red5(index);
    }
    return index;
}

// The histogram is indexed by colour, while colors lists the colours still in play. Splitting
// reorders parts of colors but never changes its size, so the boxes' positions stay valid.
struct Quantizer
{
    std::vector<int> histogram = std::vector<int>(histogramSize, 0);
    std::vector<int> colors;
};

// An inclusive range of positions in Quantizer::colors, with the extremes and the pixel total that
// fit reads from it. Those figures are out of date after a change of the range until fit runs
// again.
struct Box
{
    int lower = 0;
    int upper = 0;
    int population = 0;
    int minRed = 0, maxRed = 0, minGreen = 0, maxGreen = 0, minBlue = 0, maxBlue = 0;

    // Both ends of each range count, so a box of one colour has volume 1, and the largest possible
    // is 32 * 32 * 32 = 32768.
    int volume() const { return (maxRed - minRed + 1) * (maxGreen - minGreen + 1) * (maxBlue - minBlue + 1); }

    void fit(const Quantizer &q)
    {
        // These starting values lie outside 0 to 31 on the far side, so the first colour replaces
        // all of them.
        minRed = minGreen = minBlue = 32;
        maxRed = maxGreen = maxBlue = -1;
        population = 0;
        for (int i = lower; i <= upper; ++i) {
            const int color = q.colors[size_t(i)];
            population += q.histogram[size_t(color)];
            minRed = std::min(minRed, red5(color));
            maxRed = std::max(maxRed, red5(color));
            minGreen = std::min(minGreen, green5(color));
            maxGreen = std::max(maxGreen, green5(color));
            minBlue = std::min(minBlue, blue5(color));
            maxBlue = std::max(maxBlue, blue5(color));
        }
    }

    // Sorts this box's stretch of q.colors along its longest side and returns the last position of
    // the lower half by pixel count. The box must hold at least two colours and be freshly fitted.
    int findSplitPoint(Quantizer &q) const
    {
        const int redRange = maxRed - minRed;
        const int greenRange = maxGreen - minGreen;
        const int blueRange = maxBlue - minBlue;
        Component longest = Component::blue;
        // Ties go to red, then to green: ranges of 10, 10 and 4 sort by red.
        if (redRange >= greenRange && redRange >= blueRange)
            longest = Component::red;
        else if (greenRange >= redRange && greenRange >= blueRange)
            longest = Component::green;
        const auto first = q.colors.begin() + lower;
        const auto last = q.colors.begin() + upper + 1;
        // With the longest component in the top bits, a plain integer sort orders by it and lets
        // the other two break ties. The same pass after the sort restores the indexes, which the
        // histogram lookups below rely on.
        std::for_each(first, last, [longest](int &color) { color = withComponentFirst(color, longest); });
        std::sort(first, last);
        std::for_each(first, last, [longest](int &color) { color = withComponentFirst(color, longest); });

        const int half = population / 2;
        int sum = 0;
        for (int i = lower; i <= upper; ++i) {
            sum += q.histogram[size_t(q.colors[size_t(i)])];
            // The cap leaves at least one colour for the upper half. Counts of 1, 1 and 8 have a
            // half of 5, which is reached only at the last colour, so the split moves back to the
            // second.
            if (sum >= half)
                return std::min(i, upper - 1);
        }
        return lower;
    }

    Swatch averageColor(const Quantizer &q) const
    {
        qint64 redSum = 0, greenSum = 0, blueSum = 0;
        for (int i = lower; i <= upper; ++i) {
            const int color = q.colors[size_t(i)];
            const int count = q.histogram[size_t(color)];
            redSum += qint64(count) * red5(color);
            greenSum += qint64(count) * green5(color);
            blueSum += qint64(count) * blue5(color);
        }
        // The mean is weighted by pixels: three pixels of red 10 and one of red 20 give 50 / 4 =
        // 12.5, which rounds to 13.
        const auto mean = [this](qint64 sum) { return int(std::round(float(sum) / float(population))); };
        Swatch swatch;
        swatch.color = 0xFF000000 | rgb888(mean(redSum), mean(greenSum), mean(blueSum));
        swatch.population = population;
        swatch.hsl = ChannelColorMath::toHsl(swatch.color);
        return swatch;
    }
};

// A max-heap of boxes by volume in an array, with the tie rules that fix the
// order of the result: a parent of equal volume stays above on the way up,
// and on the way down the right child is taken only when strictly larger.
class BoxQueue
{
public:
    int size() const { return int(m_boxes.size()); }
    const std::vector<Box> &boxes() const { return m_boxes; }

    // Moves smaller parents down into the free slot and writes the box once, when its place is
    // known.
    void offer(Box box)
    {
        size_t at = m_boxes.size();
        m_boxes.push_back(box);
        while (at > 0) {
            const size_t parent = (at - 1) / 2;
            if (m_boxes[parent].volume() >= box.volume())
                break;
            m_boxes[at] = m_boxes[parent];
            at = parent;
        }
        m_boxes[at] = box;
    }

    std::optional<Box> poll()
    {
        if (m_boxes.empty())
            return std::nullopt;
        const Box root = m_boxes.front();
        const Box last = m_boxes.back();
        m_boxes.pop_back();
        // If the root was the only box, the array is now empty and there is no slot to refill.
        if (!m_boxes.empty()) {
            size_t at = 0;
            const size_t count = m_boxes.size();
            while (2 * at + 1 < count) {
                size_t child = 2 * at + 1;
                const size_t right = child + 1;
                if (right < count && m_boxes[right].volume() > m_boxes[child].volume())
                    child = right;
                if (m_boxes[child].volume() <= last.volume())
                    break;
                m_boxes[at] = m_boxes[child];
                at = child;
            }
            m_boxes[at] = last;
        }
        return root;
    }

private:
    std::vector<Box> m_boxes;
};

QList<Swatch> medianCut(Quantizer &q)
{
    BoxQueue queue;
    Box whole;
    whole.lower = 0;
    whole.upper = int(q.colors.size()) - 1;
    whole.fit(q);
    queue.offer(whole);
    while (queue.size() < SwatchExtraction::maxSwatches) {
        std::optional<Box> box = queue.poll();
        // quantize calls this with more than 16 colours, so while there are fewer than 16 boxes
        // one of them holds two different colours and has a volume of at least 2. A single-colour
        // box has volume 1 and thus isn't polled ahead of it.
        if (!box || box->upper == box->lower)
            break;
        const int split = box->findSplitPoint(q);
        Box upperPart;
        // The upper part must take its end from the box before the box is shortened below. Both
        // parts need a new fit, as their extremes and totals differ from the whole.
        upperPart.lower = split + 1;
        upperPart.upper = box->upper;
        upperPart.fit(q);
        box->upper = split;
        box->fit(q);
        // The upper part goes in first. Swapping the two offers would change how equal volumes
        // settle in the heap, and with it the order of the swatches.
        queue.offer(upperPart);
        queue.offer(*box);
    }
    QList<Swatch> swatches;
    for (const Box &box : queue.boxes()) {
        const Swatch swatch = box.averageColor(q);
        // An average can fall into an ignored range though none of its box's colours did, so the
        // filter runs again and fewer than maxSwatches may remain.
        if (!SwatchExtraction::shouldIgnore(swatch.hsl))
            swatches.append(swatch);
    }
    return swatches;
}

struct Target
{
    float minimumLightness;
    float targetLightness;
    float maximumLightness;
};

// Dividing by the sum makes the three weights add up to one, up to float rounding.
constexpr float weightSum = 0.24f + 0.52f + 0.24f;
constexpr float saturationWeight = 0.24f / weightSum;
constexpr float lightnessWeight = 0.52f / weightSum;
constexpr float populationWeight = 0.24f / weightSum;

} // namespace

bool SwatchExtraction::shouldIgnore(const Hsl &hsl)
{
    // The limits themselves are ignored too: at hue 20 and medium lightness, a saturation of 0.82
    // is dropped and 0.83 is kept.
    return hsl.lightness >= 0.95f || hsl.lightness <= 0.05f
            || (hsl.hue >= 10.0f && hsl.hue <= 37.0f && hsl.saturation <= 0.82f);
}

QList<Swatch> SwatchExtraction::quantize(const QList<Argb> &pixels)
{
    Quantizer q;
    for (Argb pixel : pixels) {
        if (int(pixel >> 24) < ChannelColorMath::opaqueAlpha)
            continue;
        // Keeps the top 5 bits of each channel: 0xFF8040 gives 31, 16 and 8, so the index is 31 *
        // 1024 + 16 * 32 + 8 = 32264.
        const int index = int(((pixel >> 19) & 0x1F) << 10 | ((pixel >> 11) & 0x1F) << 5 | ((pixel >> 3) & 0x1F));
        ++q.histogram[size_t(index)];
    }
    for (int index = 0; index < histogramSize; ++index) {
        if (q.histogram[size_t(index)] == 0)
            continue;
        // Ignored colours go before the count below, so they take up none of the 16 places.
        if (shouldIgnore(ChannelColorMath::toHsl(rgb888Of(index))))
            q.histogram[size_t(index)] = 0;
        else
            q.colors.push_back(index);
    }
    // Few enough colours are returned without averaging, in ascending index order. With no usable
    // pixel the list is empty.
    if (q.colors.size() <= size_t(maxSwatches)) {
        QList<Swatch> swatches;
        for (int index : q.colors) {
            Swatch swatch;
            swatch.color = 0xFF000000 | rgb888Of(index);
            swatch.population = q.histogram[size_t(index)];
            swatch.hsl = ChannelColorMath::toHsl(swatch.color);
            swatches.append(swatch);
        }
        return swatches;
    }
    return medianCut(q);
}

SwatchColors SwatchExtraction::swatches(const QList<Argb> &pixels)
{
    const QList<Swatch> all = quantize(pixels);
    const Swatch *dominant = nullptr;
    for (const Swatch &swatch : all) {
        // Strictly greater, so the earlier of two equally populous swatches is the dominant one.
        if (!dominant || swatch.population > dominant->population)
            dominant = &swatch;
    }
    const float dominantPopulation = dominant ? float(dominant->population) : 1.0f;

    // Each row holds the minimum, target and maximum lightness: light, medium, dark. The light
    // row's choice isn't returned, but removing the row would change the others: it goes first,
    // and the colour it takes is barred from the rows after it.
    static constexpr std::array<Target, 3> targets{{{0.55f, 0.74f, 1.0f}, {0.3f, 0.5f, 0.7f}, {0.0f, 0.26f, 0.45f}}};
    std::array<std::optional<Argb>, 3> chosen;
    QSet<Argb> used;
    for (size_t t = 0; t < targets.size(); ++t) {
        const Target &target = targets[t];
        const Swatch *best = nullptr;
        float bestScore = 0;
        for (const Swatch &swatch : all) {
            const Hsl &hsl = swatch.hsl;
            if (hsl.saturation < 0.35f || hsl.saturation > 1.0f || hsl.lightness < target.minimumLightness
                || hsl.lightness > target.maximumLightness || used.contains(swatch.color))
                continue;
            // For the medium target, a swatch of saturation 0.8 and lightness 0.5 with half the
            // dominant population scores about 0.24 * 0.8 + 0.52 * 1 + 0.24 * 0.5 = 0.832.
            const float saturationScore = saturationWeight * (1.0f - std::fabs(hsl.saturation - 1.0f));
            const float lightnessScore = lightnessWeight * (1.0f - std::fabs(hsl.lightness - target.targetLightness));
            const float populationScore = populationWeight * (float(swatch.population) / dominantPopulation);
            // The grouping matters: float addition in another order can differ in the last bit and
            // so decide a near tie differently.
            const float partial = saturationScore + lightnessScore;
            const float score = partial + populationScore;
            if (!best || score > bestScore) {
                best = &swatch;
                bestScore = score;
            }
        }
        if (best) {
            used.insert(best->color);
            chosen[t] = best->color;
        }
    }
    SwatchColors colors;
    colors.vibrant = chosen[1];
    colors.darkVibrant = chosen[2];
    // The dominant colour has no saturation or lightness condition here and may equal one of the
    // two above.
    if (dominant)
        colors.dominant = dominant->color;
    return colors;
}

} // namespace zorvan
