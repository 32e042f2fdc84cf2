#pragma once

// What a section that takes a message shows below its header: the notice
// whenever there is a message (even with content), else the content, else
// while no content has arrived its loading card.
enum class SectionBody { notice, content, loading };

constexpr SectionBody sectionBody(bool hasMessage, bool hasContent) {
  if (hasMessage) {
    return SectionBody::notice;
  }
  return hasContent ? SectionBody::content : SectionBody::loading;
}
