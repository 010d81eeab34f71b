/*
 * Checks the hand-written drawing code: path parsing, glyph strokes, the animated mark, the
 * palette, the menu bar icon and the app icon. Paths are compared as text through outline(), and
 * drawings are painted into a transparent image through painted() so that single pixels can be
 * probed. The mark is tested both for how it moves and for which state it takes from a playback
 * snapshot.
 */
#include "MenuBarUI/Drawing/MarkAnimation.h"
#include "MenuBarUI/Drawing/SVGPath.h"
#include "MenuBarUI/Drawing/VectorGlyph.h"
#include "MenuBarUI/LarkmoorIconArtwork.h"
#include "MenuBarUI/LarkmoorMenuBarIcon.h"
#include "MenuBarUI/LarkmoorPalette.h"
#include "MenuBarUI/Samples.h"
#include "Support/Printing.h"
#include "Support/Waiting.h"

#include <QPainter>

namespace larkmoor {

namespace {

/// Each element's kind and point, to a hundredth.
QString outline(const QPainterPath& path) {
    // Rounding goes through an integer, which also turns a tiny negative value into 0 rather than
    // "-0".
    const auto rounded = [](double value) { return QString::number(qRound(value * 100) / 100.0); };
    QStringList elements;
    for (int index = 0; index < path.elementCount(); ++index) {
        const auto element = path.elementAt(index);
        // Indexed by Qt's element type: move, line, curve and curve data. Curve data gets no
        // letter, so a cubic reads as "C" followed by three points.
        const char* const kinds[] = {"M", "L", "C", ""};
        elements.append(kinds[element.type] + rounded(element.x) + "," + rounded(element.y));
    }
    return elements.join(' ');
}

QImage painted(int side, const std::function<void(QPainter&)>& draw) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the tests take alpha 0 to mean that nothing was
    // drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    // Painting ends here so that the image is not handed on while a painter is still active on it.
    painter.end();
    return image;
}

TEST(SVGPath, ReadsCommandsAndStopsAtTheFirstFault) {
    // Points after a move are lines, and small letters are relative: 3 4 from 1,2 gives 4,6.
    // Smooth commands mirror the last control point: 2,3 about 4,3 gives 6,3. Quadratics become
    // cubics with controls two thirds of the way, so 3,3 gives 2,2 and 4,2. An arc with a zero
    // radius is a line, one with a radius too small grows to fit, and its flags may touch the next
    // number. At a fault, what was read before it stays.
    const std::pair<const char*, QString> cases[] = {
        {"M1 2 3 4", "M1,2 L3,4"},
        {"m1 2 3 4 h2 V0", "M1,2 L4,6 L6,6 L6,0"},
        {"M0 0 L.5.5-1e2,+5.", "M0,0 L0.5,0.5 L-100,5"},
        {"M0 0 C0 1 2 3 4 3 s2 2 3 0", "M0,0 C0,1 2,3 4,3 C6,3 6,5 7,3"},
        {"M0 0 Q3 3 6 0 T12 0", "M0,0 C2,2 4,2 6,0 C8,-2 10,-2 12,0"},
        {"M0 0 A0 5 0 0 1 10 0", "M0,0 L10,0"},
        {"M0 0 A5 5 0 01 10 0", "M0,0 C0,-2.76 2.24,-5 5,-5 C7.76,-5 10,-2.76 10,0"},
        {"M0 0 A1 1 0 0 0 10 0", "M0,0 C0,2.76 2.24,5 5,5 C7.76,5 10,2.76 10,0"},
        {"M0 0 A5 5 0 1 1 5 5", "M0,0 C0,-2.76 2.24,-5 5,-5 C7.76,-5 10,-2.76 10,0 C10,2.76 7.76,5 5,5"},
        {"1 2", ""},
        {"M0 0 L1 1 Z 5 5", "M0,0 L1,1 L0,0"},
        {"M0 0 L1 1 L5", "M0,0 L1,1"},
        {"M0 0 L1 1 L1e 0", "M0,0 L1,1"},
        {"M0 0 L1 1 L2 nan", "M0,0 L1,1"},
    };
    for (const auto& [data, expected] : cases) {
        EXPECT_EQ(outline(SVGPath::parse(data, 1)), expected) << data;
    }
    // The second argument scales the points: 2.6 becomes 5.2, and the end at 4.8 becomes 9.6.
    EXPECT_EQ(outline(SVGPath::parse("M2.6 6.2 h2.2", 2)), "M5.2,12.4 L9.6,12.4");
}

TEST(VectorGlyph, ScalesItsLinesAndDashes) {
    // An 8 unit glyph drawn at 16 pixels doubles everything. The 2 unit line covers 4 pixels, rows
    // 6 to 9, and the dashes of 3 and 1 units become 6 and 2 pixels. Dashes are thus measured in
    // glyph units, not in line widths as in a QPen.
    const VectorGlyph dashed{
        8, {{.path = SVGPath::parse("M0 4 h8", 1), .lineWidth = 2, .cap = Qt::FlatCap, .dashes = {3, 1}}}};
    const QImage image = painted(16, [&](QPainter& painter) { dashed.draw(painter, 16, Qt::black); });
    QString along;
    QString across;
    for (int step = 0; step < 16; ++step) {
        along += image.pixelColor(step, 8).alpha() > 0 ? '#' : '.';
        // Column 2 lies inside the first dash, so it cuts across a drawn part of the line.
        across += image.pixelColor(2, step).alpha() > 0 ? '#' : '.';
    }
    EXPECT_EQ(along, "######..######..");
    EXPECT_EQ(across, "......####......");
}

TEST(LarkmoorMark, OnlyTheWaveChangesGradually) {
    double drawn = 0;
    MarkAnimation mark(LarkmoorMarkState::connected, [&] { drawn = mark.curve().amplitude; });
    mark.setState(LarkmoorMarkState::playing);
    // The line width has its new value at once, while the wave still stands at its old height.
    // That drawn is no longer 0 shows that the callback has already run.
    EXPECT_EQ(mark.curve().lineWidth, 1.7);
    EXPECT_EQ(drawn, 2.4);
    EXPECT_TRUE(waitUntil([&] { return qFuzzyCompare(drawn, 3.9); }));

    mark.setState(LarkmoorMarkState::idle);
    // Finishing jumps to the end of the change, so no waiting is needed before the last check.
    mark.finish();
    EXPECT_DOUBLE_EQ(drawn, 2.4);
}

TEST(LarkmoorMark, TellsTheMostUrgentThing) {
    using enum LarkmoorMarkState;
    using Phase = AirPlayPairing::Phase;
    const auto lost = [](RouteUnavailableReason reason) { return RouteState::Unavailable{Samples::kitchen, reason}; };
    const RouteState needsCode = lost(RouteUnavailableReason::airPlayPairingRequired);
    const AirPlayPairing typing{Samples::kitchen, Phase::AwaitingCode{}};
    const ConnectionState active = ConnectionState::Active{};
    // Each row sets two signals against each other. A failed connection outranks a switching
    // route, and reconnecting outranks playing. A route that needs a code counts as connecting
    // only while a pairing that has not failed is under way for that same receiver; otherwise it
    // is an issue. Playing on a route in standby shows as merely connected.
    const std::pair<PlaybackSnapshot, LarkmoorMarkState> cases[] = {
        {{}, idle},
        {{.connection = ConnectionState::Failed{}, .route = RouteState::Switching{}}, issue},
        {{.connection = active, .route = RouteState::Switching{}}, connecting},
        {{.connection = active, .route = RouteState::Failed{}}, issue},
        {{.connection = active, .route = needsCode, .pairing = typing}, connecting},
        {{.connection = active, .route = needsCode, .pairing = typing.with(Phase::Failed{})}, issue},
        {{.connection = active, .route = needsCode, .pairing = AirPlayPairing{Samples::livingRoom, typing.phase}},
         issue},
        {{.connection = active, .route = lost(RouteUnavailableReason::airPlayUnreachable), .pairing = typing}, issue},
        {{.connection = ConnectionState::Reconnecting{},
          .transport = TransportState::playing,
          .route = RouteState::Ready{}},
         connecting},
        {{.transport = TransportState::playing, .route = RouteState::Ready{}}, playing},
        {{.connection = active, .transport = TransportState::playing, .route = RouteState::Standby{}}, connected},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(markState(row.first), row.second) << "row " << &row - cases;
    }
}

TEST(LarkmoorPalette, KeepsProminentLabelsReadableWhenTheyCannotBePressed) {
    // Relative luminance and contrast ratio as WCAG defines them, from 1 for equal colours to 21
    // for black on white: 1.05 / 0.05.
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double channel) {
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    // Blends a translucent colour onto an opaque one. The alpha of the lower colour is ignored,
    // which is why a surface is first laid over the window and only then used as ground.
    const auto over = [](const QColor& top, const QColor& bottom) {
        const auto mix = [&](double upper, double lower) { return upper * top.alphaF() + lower * (1 - top.alphaF()); };
        return QColor::fromRgbF(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()),
                                mix(top.blueF(), bottom.blueF()));
    };
    const auto contrast = [&](const QColor& first, const QColor& second) {
        const auto [darker, lighter] = std::minmax({luminance(first), luminance(second)});
        return (lighter + 0.05) / (darker + 0.05);
    };
    LarkmoorPalette palette;
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        palette.setAppearance(appearance);
        const auto token = [&](const char* name) { return palette.value(name).value<QColor>(); };
        const QColor window = token("windowBackground");
        // Everything such a button is placed on: the popover and settings window, and the cards and panels in them.
        for (const char* surface : {"windowBackground", "cardFill", "panelFill", "warnFill"}) {
            const QColor ground = over(token(surface), window);
            // The label is measured against the button as it appears on that surface, since the
            // button's fill may let the ground through.
            EXPECT_GE(contrast(token("onAccent"), over(token("accentStrong"), ground)), 3) << surface;
            EXPECT_GE(contrast(token("onAccentDisabled"), over(token("accentDisabled"), ground)), 3)
                << surface << (appearance == Appearance::dark ? " dark" : " light");
        }
    }
}

TEST(LarkmoorMenuBarIcon, IsDrawnOnceInEachInk) {
    const auto mark = [](Qt::GlobalColor ink) {
        return LarkmoorMenuBarIcon::image(LarkmoorMarkState::connected, 36, ink);
    };
    // Equal cache keys mean that both calls returned the same image data, not two equal drawings.
    EXPECT_EQ(mark(Qt::white).cacheKey(), mark(Qt::white).cacheKey());
    EXPECT_EQ(mark(Qt::white).pixelColor(18, 18), Qt::white);
    EXPECT_EQ(mark(Qt::black).pixelColor(18, 18), Qt::black);
    // A pixel above the mark stays transparent, so the icon brings no background of its own.
    EXPECT_EQ(mark(Qt::black).pixelColor(18, 4).alpha(), 0);
}

TEST(LarkmoorIconArtwork, IsAnUprightSeascapeWithEmptyCorners) {
    const QImage icon = LarkmoorIconArtwork::image(Appearance::light, 128);
    EXPECT_EQ(icon.pixelColor(2, 2).alpha(), 0);
    EXPECT_EQ(icon.pixelColor(125, 125).alpha(), 0);
    EXPECT_GT(icon.pixelColor(64, 55).lightness(), 240) << "the sun";
    EXPECT_LT(icon.pixelColor(64, 120).lightness(), 90) << "the deep sea";
    // A size of zero gives a null image rather than a fault.
    EXPECT_TRUE(LarkmoorIconArtwork::image(Appearance::light, 0).isNull());

    // The sea is painted alone on a transparent ground, so its own alpha can be read. Its surface
    // lies between rows 582 and 600.
    const QImage sea = painted(
        1024, [](QPainter& painter) { LarkmoorIconArtwork::draw(LarkmoorIconLayer::sea, Appearance::light, painter); });
    EXPECT_EQ(sea.pixelColor(512, 582).alpha(), 0);
    EXPECT_NEAR(sea.pixelColor(512, 600).alphaF(), 0.88, 0.01) << "the sun shows through";
}

} // namespace

} // namespace larkmoor
