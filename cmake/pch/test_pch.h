// Headers that nearly every test includes, compiled once and shared by every test executable.
#pragma once

#include "ui_pch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
