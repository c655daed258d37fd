/*
 * A fixed 12-pixel font; Qt tries the listed families in order.
 */
#include "platform/ui.h"

namespace lineshift::platform {

QFont SongFont() {
    QFont font;
    font.setFamilies({QString::fromUtf8("宋体"), "AR PL UMing CN", "AR PL UMing TW"});
    font.setPixelSize(12);
    return font;
}

}  // namespace lineshift::platform
