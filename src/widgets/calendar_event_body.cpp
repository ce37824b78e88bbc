/*
 * Creates the calendar-event memo body, keeping the card state pointer and adding no children.
 */
#include "widgets/calendar_event_body.h"

#include "widgets/memo_card_state.h"

CalendarEventBody::CalendarEventBody(MemoCardState* card, QWidget* parent) : QWidget(parent), card_(card) {}
