import QtQuick
import "../Controls"

Column {
    component NoticeText: Paragraph {
        lineSpacing: 5.75
        color: larkmoor.textTertiary
    }

    width: parent.width
    spacing: 8

    NoticeText {
        text: "Apple, macOS, AirPlay, AirPlay 2, HomePod, and Apple TV are trademarks of Apple Inc., registered in "
              + "the U.S. and other countries and regions. Spotify and Spotify Connect are trademarks of "
              + "Spotify AB."
    }
    NoticeText {
        text: "Larkmoor is an independent product and is not affiliated with, authorised by, endorsed by, or "
              + "sponsored by Apple Inc. or Spotify AB."
    }
}
