/*
 * Lists the parameters expected of the configuration groups as compile-time data, keyed by group
 * class. Code that knows a group's type picks the matching Table specialisation and reads its id,
 * name and rows under the same three member names, whatever the group. A row is plain text, so an
 * actual parameter can be compared with it once it is formatted in the same field order. Parameter
 * ids count within their group, and the same id therefore recurs from table to table. A changed
 * registration needs the same change here.
 */
#pragma once

// What every group registers, one line per parameter in ascending id order: id, name,
// type, count, update type, minimum, maximum, default. String defaults are quoted, array
// defaults are bytes, and "none" is a string or array without a default (all zeros).

#include <string_view>

#include "vantel/configuration/CommunicationGroup.h"
#include "vantel/configuration/ComponentGroup.h"
#include "vantel/configuration/ConfigurationGroup.h"
#include "vantel/configuration/CountingGroup.h"
#include "vantel/configuration/DoorGroup.h"
#include "vantel/configuration/FirmwareGroup.h"
#include "vantel/configuration/FpgaPictureGroup.h"
#include "vantel/configuration/FunctionAreaDoorGroup.h"
#include "vantel/configuration/FunctionAreaGroup.h"
#include "vantel/configuration/HallSensorGroup.h"
#include "vantel/configuration/ImageGroup.h"
#include "vantel/configuration/IpServicesGroup.h"
#include "vantel/configuration/LoggerGroup.h"
#include "vantel/configuration/ReservedGroup.h"
#include "vantel/configuration/SeparationGroup.h"
#include "vantel/configuration/TimestampGroup.h"
#include "vantel/configuration/ToolInfoGroup.h"

namespace zent::configuration::expected {

// Declared but not defined, so using Table with a group that has no specialisation below stops the
// build instead of comparing against an empty list. A new group needs its own specialisation with
// groupId, groupName and rows.
template <typename Group>
struct Table;

// Combines single settings with two numbered families, the categories and the throttling
// categories, whose ids CountingGroup computes from an index. Adding a member to a family means
// keeping its spacing, because the accessors do not look the parameters up by name.
template <>
struct Table<CountingGroup> {
  // Group ids and parameter ids are separate number ranges: 0x0A00 is also the id of
  // "throttlingcategorycount" inside this group, without any conflict.
  static constexpr unsigned short groupId = 0x0A00;
  // A string_view to a literal, which lives as long as the program, so nothing is copied or freed.
  static constexpr std::string_view groupName = "counting";
  // Category k starts at 0x0500 + 0x10 * k, with id, type and four params at offsets 0 to 5. Names
  // count in decimal and ids in hexadecimal, so "category10id" is 0x05A0. Fifteen categories fill
  // the space below 0x0600, which agrees with the maximum of "categorycount". The first two have
  // defaults of their own, matching the default count of 2. Throttling category k starts at 0x0A00
  // + 0x10 * k, and all five have defaults although the default count is 3.
  static constexpr std::string_view rows[] = {
      "0x0000 xposition sshort 1 4 0 2000 0",
      "0x0001 yposition sshort 1 4 -1600 1600 0",
      "0x0002 mountingheight ushort 1 2 0 3000 2050",
      "0x0003 counting ushort 1 4 0 1 1",
      "0x0004 mastersensor ushort 1 4 1 8 1",
      "0x0005 countingalgorithm ushort 1 2 0 1 1",
      "0x0006 framesafterclosing ushort 1 2 0 120 20",
      "0x0007 counteroverrunenable bool 1 2 0 1 1",
      "0x0100 xwallleft ushort 1 4 0 2000 600",
      "0x0101 xwallright ushort 1 4 0 2000 600",
      "0x0102 ycountcurtain1 sshort 1 2 -600 400 -50",
      "0x0103 ycountcurtain2 sshort 1 2 -400 600 100",
      "0x0104 minobjectheight ushort 1 2 0 2000 700",
      "0x0105 thresholdchildadult ushort 1 4 0 1800 1200",
      "0x0106 zmindetection ushort 1 2 0 1000 0",
      "0x0107 doortosensordistance ushort 1 2 0 500 100",
      "0x0108 peoplepathlength ushort 1 2 0 1000 300",
      "0x0109 boardingpeoplepathdifference sshort 1 2 -1000 1000 0",
      "0x010A countsmallchildren bool 1 2 0 1 0",
      "0x010B medianfilter ushort 1 2 0 9 3",
      "0x010C averagefilter ushort 1 2 0 9 3",
      "0x010D maxdistfeaturefusion ushort 1 2 0 2000 350",
      "0x010E sidewallleft ushort 1 2 0 2000 0",
      "0x010F sidewallright ushort 1 2 0 2000 0",
      "0x0110 vehicleedgeoffset sshort 1 2 -1000 1000 0",
      "0x0111 xaxisrotationangle sshort 1 2 -10 10 0",
      "0x0112 yaxisrotationangle sshort 1 2 -10 10 0",
      "0x0113 zaxisrotationangle sshort 1 2 -10 10 0",
      "0x0114 dooropeningangleleft ushort 1 2 0 90 0",
      "0x0115 dooropeningangleright ushort 1 2 0 90 0",
      "0x0200 personadultenable bool 1 4 0 1 1",
      "0x0201 personchildenable bool 1 4 0 1 1",
      "0x0202 bikeenable bool 1 4 0 1 0",
      "0x0203 buggyenable bool 1 4 0 1 0",
      "0x0204 dogenable bool 1 4 0 1 0",
      "0x0205 baggageenable bool 1 4 0 1 0",
      "0x0300 sabotageenable bool 1 2 0 1 1",
      "0x0301 sabotageparam ulonglong 1 4 0 65535 0",
      "0x0302 sabotageaggregation ubyte 1 2 0 255 0",
      "0x0400 doordetectionenable bool 1 2 0 1 0",
      "0x0410 startactivationmode ubyte 1 2 0 1 0",
      "0x0500 categorycount ubyte 1 2 0 15 2",
      "0x0510 category1id ubyte 1 2 0 255 0",
      "0x0511 category1type ubyte 1 2 0 255 1",
      "0x0512 category1param1 ushort 1 2 0 65535 1200",
      "0x0513 category1param2 ushort 1 2 0 65535 3000",
      "0x0514 category1param3 ushort 1 2 0 65535 0",
      "0x0515 category1param4 ushort 1 2 0 65535 0",
      "0x0520 category2id ubyte 1 2 0 255 1",
      "0x0521 category2type ubyte 1 2 0 255 1",
      "0x0522 category2param1 ushort 1 2 0 65535 500",
      "0x0523 category2param2 ushort 1 2 0 65535 1200",
      "0x0524 category2param3 ushort 1 2 0 65535 0",
      "0x0525 category2param4 ushort 1 2 0 65535 0",
      "0x0530 category3id ubyte 1 2 0 255 0",
      "0x0531 category3type ubyte 1 2 0 255 0",
      "0x0532 category3param1 ushort 1 2 0 65535 0",
      "0x0533 category3param2 ushort 1 2 0 65535 0",
      "0x0534 category3param3 ushort 1 2 0 65535 0",
      "0x0535 category3param4 ushort 1 2 0 65535 0",
      "0x0540 category4id ubyte 1 2 0 255 0",
      "0x0541 category4type ubyte 1 2 0 255 0",
      "0x0542 category4param1 ushort 1 2 0 65535 0",
      "0x0543 category4param2 ushort 1 2 0 65535 0",
      "0x0544 category4param3 ushort 1 2 0 65535 0",
      "0x0545 category4param4 ushort 1 2 0 65535 0",
      "0x0550 category5id ubyte 1 2 0 255 0",
      "0x0551 category5type ubyte 1 2 0 255 0",
      "0x0552 category5param1 ushort 1 2 0 65535 0",
      "0x0553 category5param2 ushort 1 2 0 65535 0",
      "0x0554 category5param3 ushort 1 2 0 65535 0",
      "0x0555 category5param4 ushort 1 2 0 65535 0",
      "0x0560 category6id ubyte 1 2 0 255 0",
      "0x0561 category6type ubyte 1 2 0 255 0",
      "0x0562 category6param1 ushort 1 2 0 65535 0",
      "0x0563 category6param2 ushort 1 2 0 65535 0",
      "0x0564 category6param3 ushort 1 2 0 65535 0",
      "0x0565 category6param4 ushort 1 2 0 65535 0",
      "0x0570 category7id ubyte 1 2 0 255 0",
      "0x0571 category7type ubyte 1 2 0 255 0",
      "0x0572 category7param1 ushort 1 2 0 65535 0",
      "0x0573 category7param2 ushort 1 2 0 65535 0",
      "0x0574 category7param3 ushort 1 2 0 65535 0",
      "0x0575 category7param4 ushort 1 2 0 65535 0",
      "0x0580 category8id ubyte 1 2 0 255 0",
      "0x0581 category8type ubyte 1 2 0 255 0",
      "0x0582 category8param1 ushort 1 2 0 65535 0",
      "0x0583 category8param2 ushort 1 2 0 65535 0",
      "0x0584 category8param3 ushort 1 2 0 65535 0",
      "0x0585 category8param4 ushort 1 2 0 65535 0",
      "0x0590 category9id ubyte 1 2 0 255 0",
      "0x0591 category9type ubyte 1 2 0 255 0",
      "0x0592 category9param1 ushort 1 2 0 65535 0",
      "0x0593 category9param2 ushort 1 2 0 65535 0",
      "0x0594 category9param3 ushort 1 2 0 65535 0",
      "0x0595 category9param4 ushort 1 2 0 65535 0",
      "0x05A0 category10id ubyte 1 2 0 255 0",
      "0x05A1 category10type ubyte 1 2 0 255 0",
      "0x05A2 category10param1 ushort 1 2 0 65535 0",
      "0x05A3 category10param2 ushort 1 2 0 65535 0",
      "0x05A4 category10param3 ushort 1 2 0 65535 0",
      "0x05A5 category10param4 ushort 1 2 0 65535 0",
      "0x05B0 category11id ubyte 1 2 0 255 0",
      "0x05B1 category11type ubyte 1 2 0 255 0",
      "0x05B2 category11param1 ushort 1 2 0 65535 0",
      "0x05B3 category11param2 ushort 1 2 0 65535 0",
      "0x05B4 category11param3 ushort 1 2 0 65535 0",
      "0x05B5 category11param4 ushort 1 2 0 65535 0",
      "0x05C0 category12id ubyte 1 2 0 255 0",
      "0x05C1 category12type ubyte 1 2 0 255 0",
      "0x05C2 category12param1 ushort 1 2 0 65535 0",
      "0x05C3 category12param2 ushort 1 2 0 65535 0",
      "0x05C4 category12param3 ushort 1 2 0 65535 0",
      "0x05C5 category12param4 ushort 1 2 0 65535 0",
      "0x05D0 category13id ubyte 1 2 0 255 0",
      "0x05D1 category13type ubyte 1 2 0 255 0",
      "0x05D2 category13param1 ushort 1 2 0 65535 0",
      "0x05D3 category13param2 ushort 1 2 0 65535 0",
      "0x05D4 category13param3 ushort 1 2 0 65535 0",
      "0x05D5 category13param4 ushort 1 2 0 65535 0",
      "0x05E0 category14id ubyte 1 2 0 255 0",
      "0x05E1 category14type ubyte 1 2 0 255 0",
      "0x05E2 category14param1 ushort 1 2 0 65535 0",
      "0x05E3 category14param2 ushort 1 2 0 65535 0",
      "0x05E4 category14param3 ushort 1 2 0 65535 0",
      "0x05E5 category14param4 ushort 1 2 0 65535 0",
      "0x05F0 category15id ubyte 1 2 0 255 0",
      "0x05F1 category15type ubyte 1 2 0 255 0",
      "0x05F2 category15param1 ushort 1 2 0 65535 0",
      "0x05F3 category15param2 ushort 1 2 0 65535 0",
      "0x05F4 category15param3 ushort 1 2 0 65535 0",
      "0x05F5 category15param4 ushort 1 2 0 65535 0",
      "0x0700 classifiermode ubyte 1 2 0 255 1",
      "0x0710 backgroundmodelintensitythresholdtof1 ushort 1 2 0 4095 0",
      "0x0711 backgroundmodelintensitythresholdtof2 ushort 1 2 0 4095 1000",
      "0x0712 backgroundmodelintensitythresholdint1 ushort 1 2 0 4095 5",
      "0x0713 backgroundmodelintensitythresholdint2 ushort 1 2 0 4095 5",
      "0x0800 countingdatapushoption ubyte 1 2 0 3 3",
      "0x0801 countingdatapushinterval ulong 1 2 1000 86400000 5000",
      "0x0900 bikepriorclass sbyte 1 2 -128 127 0",
      "0x0A00 throttlingcategorycount ubyte 1 2 0 5 3",
      "0x0A10 throttlingcategory1type ubyte 1 2 0 255 1",
      "0x0A11 throttlingcategory1maxdoorclearance ushort 1 2 100 2000 700",
      "0x0A12 throttlingcategory1subsummationtime ulong 1 2 0 10000 830",
      "0x0A13 throttlingcategory1direction ubyte 1 2 0 2 0",
      "0x0A20 throttlingcategory2type ubyte 1 2 0 255 2",
      "0x0A21 throttlingcategory2maxdoorclearance ushort 1 2 100 2000 1000",
      "0x0A22 throttlingcategory2subsummationtime ulong 1 2 0 10000 3500",
      "0x0A23 throttlingcategory2direction ubyte 1 2 0 2 0",
      "0x0A30 throttlingcategory3type ubyte 1 2 0 255 3",
      "0x0A31 throttlingcategory3maxdoorclearance ushort 1 2 100 2000 2000",
      "0x0A32 throttlingcategory3subsummationtime ulong 1 2 0 10000 1000",
      "0x0A33 throttlingcategory3direction ubyte 1 2 0 2 0",
      "0x0A40 throttlingcategory4type ubyte 1 2 0 255 1",
      "0x0A41 throttlingcategory4maxdoorclearance ushort 1 2 100 2000 700",
      "0x0A42 throttlingcategory4subsummationtime ulong 1 2 0 10000 700",
      "0x0A43 throttlingcategory4direction ubyte 1 2 0 2 0",
      "0x0A50 throttlingcategory5type ubyte 1 2 0 255 1",
      "0x0A51 throttlingcategory5maxdoorclearance ushort 1 2 100 2000 700",
      "0x0A52 throttlingcategory5subsummationtime ulong 1 2 0 10000 700",
      "0x0A53 throttlingcategory5direction ubyte 1 2 0 2 0",
  };
};

// Describes one monitored volume twice, for normal and for public mode, along with the person
// sizes and the tolerated times. The ids run without a gap from 0x0000 to 0x001B, so a new
// parameter belongs at the end; inserting one would shift the ids behind it.
template <>
struct Table<SeparationGroup> {
  // The value differs from the table's position in this header: the tables are not sorted by group
  // id.
  static constexpr unsigned short groupId = 0x0E00;
  static constexpr std::string_view groupName = "separation";
  // The public-mode rows 0x0016 to 0x001B repeat 0x0001 to 0x0006 in type, limits and default,
  // 0x15 higher: 0x0001 becomes 0x0016. Limits belong to a single parameter, so a row cannot
  // express that a minimum stays below its maximum partner; "minimumpersonheight" and
  // "maximumpersonheight" both allow 0 to 2500. The times reach 86400000, far above the 65535 of a
  // ushort, and are therefore ulong.
  static constexpr std::string_view rows[] = {
      "0x0000 toleratederrorframerate ushort 1 2 0 100 10",
      "0x0001 monitoredvolumeleftborder sshort 1 2 -5000 5000 -350",
      "0x0002 monitoredvolumerightborder sshort 1 2 -5000 5000 350",
      "0x0003 monitoredvolumeoutsideborder sshort 1 2 -5000 5000 -250",
      "0x0004 monitoredvolumeinsideborder sshort 1 2 -5000 5000 150",
      "0x0005 monitoredvolumemindistance ushort 1 2 0 5000 150",
      "0x0006 monitoredvolumemaxdistance ushort 1 2 0 5000 2150",
      "0x0007 minimumpersonheight ushort 1 2 0 2500 1400",
      "0x0008 maximumpersonheight ushort 1 2 0 2500 1950",
      "0x0009 minimumpersonwidth ushort 1 2 0 1500 400",
      "0x000A maximumpersonwidth ushort 1 2 0 1500 870",
      "0x000B minimumpersonthickness ushort 1 2 0 1500 150",
      "0x000C maximumpersonthickness ushort 1 2 0 1500 680",
      "0x000D issensorinrevolvingdoordrum bool 1 2 0 1 0",
      "0x000E persondirectionrestriction ubyte 1 2 0 2 2",
      "0x000F maxtoleratedbacktrackingdistance ushort 1 2 0 5000 500",
      "0x0010 securitymintoleratedobjdistance ushort 1 2 0 5000 100",
      "0x0011 securitymaxtoleratedfovocclusion ubyte 1 2 0 100 60",
      "0x0012 securitymaxtoleratedocclusiontime ulong 1 2 0 86400000 500",
      "0x0013 securityseparationsensitivitylevel ubyte 1 2 0 2 2",
      "0x0014 securityrigmaxtoleratederrortime ulong 1 2 0 86400000 500",
      "0x0015 securitypubmaxtoleratederrortime ulong 1 2 0 86400000 500",
      "0x0016 monitoredvolumeleftborderpublicmode sshort 1 2 -5000 5000 -350",
      "0x0017 monitoredvolumerightborderpublicmode sshort 1 2 -5000 5000 350",
      "0x0018 monitoredvolumeoutsideborderpublicmode sshort 1 2 -5000 5000 -250",
      "0x0019 monitoredvolumeinsideborderpublicmode sshort 1 2 -5000 5000 150",
      "0x001A monitoredvolumemindistancepublicmode ushort 1 2 0 5000 150",
      "0x001B monitoredvolumemaxdistancepublicmode ushort 1 2 0 5000 2150",
  };
};

// The smallest table, with one parameter in the group whose own id is 0x0000.
template <>
struct Table<ConfigurationGroup> {
  static constexpr unsigned short groupId = 0x0000;
  static constexpr std::string_view groupName = "configuration";
  // The maximum is one below the largest ushort, which leaves 65535 outside the range.
  // ConfigurationGroupTest relies on this: it writes 65535 and expects the default 1032 back.
  static constexpr std::string_view rows[] = {
      "0x0000 configversion ushort 1 5 0 65534 1032",
  };
};

// Built from blocks 0x0100 apart, one for each component, with the long name, the short name and
// the serial at offsets 0, 1 and 2. The sensor block adds two production texts, and the block at
// 0x0500 holds the two revisions instead of names.
template <>
struct Table<ComponentGroup> {
  static constexpr unsigned short groupId = 0x0100;
  static constexpr std::string_view groupName = "component";
  // The count of a string is its size in bytes including the terminating zero, so a serial of 16
  // holds at most 15 characters. Strings have no value range, and their minimum and maximum are
  // written as 0. A quoted default may contain blanks, as in "Lower Assembly Group", so just the
  // seven fields before it can be split at blanks. The revisions differ from the texts in update
  // type, 5 against 0, and ComponentGroupTest shows that the lock on immanent data does not hold
  // them back.
  static constexpr std::string_view rows[] = {
      "0x0000 sensornamelong string 64 0 0 0 \"LUMO600\"",
      "0x0001 sensornameshort string 32 0 0 0 \"\"",
      "0x0002 sensorserial string 16 0 0 0 \"00_00000\"",
      "0x0003 productionindex string 16 0 0 0 \"000000\"",
      "0x0004 productionid string 16 0 0 0 \"00000\"",
      "0x0100 basisnamelong string 32 0 0 0 \"Basis\"",
      "0x0101 basisnameshort string 16 0 0 0 \"\"",
      "0x0102 basisserial string 16 0 0 0 \"0000000000\"",
      "0x0200 led1namelong string 32 0 0 0 \"LED1\"",
      "0x0201 led1nameshort string 16 0 0 0 \"\"",
      "0x0202 led1serial string 16 0 0 0 \"0000000000\"",
      "0x0300 led2namelong string 32 0 0 0 \"LED2\"",
      "0x0301 led2nameshort string 16 0 0 0 \"\"",
      "0x0302 led2serial string 16 0 0 0 \"0000000000\"",
      "0x0400 chassisnamelong string 32 0 0 0 \"Chassis\"",
      "0x0401 chassisnameshort string 16 0 0 0 \"\"",
      "0x0402 chassisserial string 16 0 0 0 \"0000000000\"",
      "0x0500 blackfinrevision ubyte 1 5 0 255 0",
      "0x0501 sensorrevision ubyte 1 5 0 255 0",
      "0x0600 voskanamelong string 32 0 0 0 \"Voska\"",
      "0x0601 voskanameshort string 16 0 0 0 \"\"",
      "0x0602 voskaserial string 16 0 0 0 \"0000000000\"",
      "0x0700 lowerassemblynamelong string 32 0 0 0 \"Lower Assembly Group\"",
      "0x0701 lowerassemblynameshort string 16 0 0 0 \"\"",
      "0x0702 lowerassemblyserial string 16 0 0 0 \"0000000000\"",
  };
};

// Keeps two blocks of points in time as text, not as numbers. The block at 0x0000 has update type
// 0 and the upload times from 0x0100 have update type 1, so a new row has to go into the block
// whose update type it shares.
template <>
struct Table<TimestampGroup> {
  static constexpr unsigned short groupId = 0x0200;
  static constexpr std::string_view groupName = "timestamp";
  // Twenty bytes are an exact fit: ten characters for the date, one blank, eight for the time and
  // the terminating zero. A longer format would lose its end. The default contains a blank too,
  // and the quotes mark where it begins and ends.
  static constexpr std::string_view rows[] = {
      "0x0000 dateofbirth string 20 0 0 0 \"2010-11-22 12:00:00\"",
      "0x0001 dateofburnin string 20 0 0 0 \"0000-00-00 00:00:00\"",
      "0x0002 dateoffunctionaltest string 20 0 0 0 \"0000-00-00 00:00:00\"",
      "0x0100 uploadcommunication string 20 1 0 0 \"0000-00-00 00:00:00\"",
      "0x0101 uploadapplication string 20 1 0 0 \"0000-00-00 00:00:00\"",
      "0x0102 uploadfpgafile1 string 20 1 0 0 \"0000-00-00 00:00:00\"",
      "0x0103 uploadfpgafile2 string 20 1 0 0 \"0000-00-00 00:00:00\"",
  };
};

// Repeats one layout of six parameters for four firmware images, followed by single settings for
// booting and for the active versions. The images start at 0x0000, 0x0100, 0x0200 and 0x0300, so
// the same offset means the same property in each of them.
template <>
struct Table<FirmwareGroup> {
  static constexpr unsigned short groupId = 0x0300;
  static constexpr std::string_view groupName = "firmware";
  static constexpr std::string_view rows[] = {
      "0x0000 communicationname string 32 1 0 0 \"Communication\"",
      "0x0001 communicationversion string 16 1 0 0 \"0.0.0.0\"",
      "0x0002 communicationtime string 20 1 0 0 \"0000-00-00 00:00:00\"",
      "0x0003 communicationhexfile string 64 1 0 0 \"\"",
      "0x0004 communicationsize ulong 1 1 0 0 0",
      "0x0005 communicationchecksum ulong 1 1 0 0 0",
      "0x0100 applicationname string 32 1 0 0 \"Application\"",
      "0x0101 applicationversion string 16 1 0 0 \"0.0.0.0\"",
      "0x0102 applicationtime string 20 1 0 0 \"0000-00-00 00:00:00\"",
      "0x0103 applicationhexfile string 64 1 0 0 \"\"",
      "0x0104 applicationsize ulong 1 1 0 0 0",
      "0x0105 applicationchecksum ulong 1 1 0 0 0",
      "0x0200 fpgafilename1 string 32 1 0 0 \"FPGA Bitfile 1\"",
      "0x0201 fpgafileversion1 string 16 1 0 0 \"00\"",
      "0x0202 fpgafiletime1 string 20 1 0 0 \"0000-00-00 00:00:00\"",
      "0x0203 fpgafilehexfile1 string 64 1 0 0 \"\"",
      "0x0204 fpgafilesize1 ulong 1 1 0 0 0",
      "0x0205 fpgafilechecksum1 ulong 1 1 0 0 0",
      "0x0300 fpgafilename2 string 32 1 0 0 \"FPGA Bitfile 2\"",
      "0x0301 fpgafileversion2 string 16 1 0 0 \"00\"",
      "0x0302 fpgafiletime2 string 20 1 0 0 \"0000-00-00 00:00:00\"",
      "0x0303 fpgafilehexfile2 string 64 1 0 0 \"\"",
      "0x0304 fpgafilesize2 ulong 1 1 0 0 0",
      "0x0305 fpgafilechecksum2 ulong 1 1 0 0 0",
      "0x0400 fpgabootmode ushort 1 4 1 9 1",
      "0x0500 activedspfirmware ubyte 1 5 0 1 1",
      "0x0501 activedspfirmwareversion string 16 5 0 0 \"0.0.0.0\"",
      "0x0502 activefpgafirmwareversion ushort 1 5 0 255 0",
      "0x0600 activeUptimeCounterBitmask ubyte 1 2 0 255 0",
  };
};

// Records the same five facts about three uploads, in blocks at 0x0000, 0x0100 and 0x0200. The
// blocks differ just in the prefix of their names, "comm", "appl" or "fpga".
template <>
struct Table<ToolInfoGroup> {
  static constexpr unsigned short groupId = 0x0400;
  static constexpr std::string_view groupName = "toolinfo";
  // Offsets 0 to 4 are tool, tool version, PC, address and user. Versions and PC names have 16
  // bytes and the others 32, in each block alike, so a size changed in one block would break the
  // symmetry of the three. All fifteen rows are strings of update type 1, and none has a value
  // range.
  static constexpr std::string_view rows[] = {
      "0x0000 commuploadtool string 32 1 0 0 \"\"",
      "0x0001 commuploadtoolversion string 16 1 0 0 \"\"",
      "0x0002 commuploadpc string 16 1 0 0 \"\"",
      "0x0003 commuploadaddress string 32 1 0 0 \"\"",
      "0x0004 commuploaduser string 32 1 0 0 \"\"",
      "0x0100 appluploadtool string 32 1 0 0 \"\"",
      "0x0101 appluploadtoolversion string 16 1 0 0 \"\"",
      "0x0102 appluploadpc string 16 1 0 0 \"\"",
      "0x0103 appluploadaddress string 32 1 0 0 \"\"",
      "0x0104 appluploaduser string 32 1 0 0 \"\"",
      "0x0200 fpgauploadtool string 32 1 0 0 \"\"",
      "0x0201 fpgauploadtoolversion string 16 1 0 0 \"\"",
      "0x0202 fpgauploadpc string 16 1 0 0 \"\"",
      "0x0203 fpgauploadaddress string 32 1 0 0 \"\"",
      "0x0204 fpgauploaduser string 32 1 0 0 \"\"",
  };
};

// Covers the device's own network settings, the MACs of up to eight sensors, the CAN settings and
// two fixed subscriptions. The member MACs and the subscriptions are numbered families, and the
// other rows stand alone. CommunicationGroupTest depends on several of these limits and defaults.
template <>
struct Table<CommunicationGroup> {
  static constexpr unsigned short groupId = 0x0500;
  static constexpr std::string_view groupName = "communication";
  // Sensor MACs occupy 0x0301 to 0x0308 and 0x0309 is left free, which is why index 8 is refused.
  // "sensormac1" shares its default with "macaddr", but its update type is 4 and not 0. The
  // subscriptions are triples of enable flag, server address and port, 3 ids apart:
  // "fixedsubscriptionport1" is 0x0902 and "fixedsubscriptionport2" is 0x0905. Their ports start
  // at 1, while "port" and "ibisipport" start at 1024. Array bytes are hexadecimal, unlike the
  // decimal counts and limits in the same row.
  static constexpr std::string_view rows[] = {
      "0x0000 macaddr ubyte_array 6 0 0 0 {maker FF FF FF}",
      "0x0100 ipaddr ubyte_array 4 4 0 0 {0A FA FA FA}",
      "0x0101 netmask ubyte_array 4 4 0 0 {FF 00 00 00}",
      "0x0102 gateway ubyte_array 4 4 0 0 {0A 00 00 01}",
      "0x0103 port ushort 1 4 1024 65535 34952",
      "0x0200 dns ubyte_array 4 4 0 0 none",
      "0x0201 sntp1 ubyte_array 4 4 0 0 none",
      "0x0202 sntp2 ubyte_array 4 4 0 0 none",
      "0x0203 ipaddressconfiguration ubyte 1 2 0 1 0",
      "0x0300 sensorcount ubyte 1 4 1 8 1",
      "0x0301 sensormac1 ubyte_array 6 4 0 0 {maker FF FF FF}",
      "0x0302 sensormac2 ubyte_array 6 4 0 0 none",
      "0x0303 sensormac3 ubyte_array 6 4 0 0 none",
      "0x0304 sensormac4 ubyte_array 6 4 0 0 none",
      "0x0305 sensormac5 ubyte_array 6 4 0 0 none",
      "0x0306 sensormac6 ubyte_array 6 4 0 0 none",
      "0x0307 sensormac7 ubyte_array 6 4 0 0 none",
      "0x0308 sensormac8 ubyte_array 6 4 0 0 none",
      "0x0400 ownutpaddr ubyte 1 4 1 8 1",
      "0x0402 gatewayutpaddr ubyte 1 4 1 8 1",
      "0x0500 canspeed ushort 1 4 50 250 125",
      "0x0501 canprotocol ushort 1 4 0 3 1",
      "0x0600 canopenparam ushort 1 4 0 65535 0",
      "0x0700 statusledmode ubyte 1 2 0 6 0",
      "0x0800 ibisipport ushort 1 2 1024 65535 47555",
      "0x0900 fixedsubscriptionenable1 bool 1 2 0 1 0",
      "0x0901 fixedsubscriptionserverip1 ubyte_array 4 2 0 0 {0A FA FA FA}",
      "0x0902 fixedsubscriptionport1 ushort 1 2 1 65535 1000",
      "0x0903 fixedsubscriptionenable2 bool 1 2 0 1 0",
      "0x0904 fixedsubscriptionserverip2 ubyte_array 4 2 0 0 {0A FA FA FA}",
      "0x0905 fixedsubscriptionport2 ushort 1 2 1 65535 1001",
  };
};

// Holds three service ports and the administrator password, which has an id block of its own at
// 0x0100.
template <>
struct Table<IpServicesGroup> {
  static constexpr unsigned short groupId = 0x0C00;
  static constexpr std::string_view groupName = "ipservices";
  // The ports accept the whole ushort range with 0 as the default, in contrast to "port" of the
  // communication group, which begins at 1024. The password's 32 bytes appear as "sbyte[20]" in a
  // debug dump, where counts are hexadecimal, and ConfigurationDebugInfoTest looks for exactly
  // that heading before it checks the mask.
  static constexpr std::string_view rows[] = {
      "0x0000 httpport ushort 1 4 0 65535 0",
      "0x0001 telnetport ushort 1 4 0 65535 0",
      "0x0002 ftpport ushort 1 4 0 65535 0",
      "0x0100 adminpasswort string 32 4 0 0 <setting>",
  };
};

// Pairs an area number with a function for eight areas. Every pair is registered although the
// default count is 1, so the count does not decide which parameters exist.
template <>
struct Table<FunctionAreaGroup> {
  static constexpr unsigned short groupId = 0x0700;
  static constexpr std::string_view groupName = "functionarea";
  // Area n is at 0x0100 * n and its function one id higher: area 3 uses 0x0300 and 0x0301. The
  // area number starts at 1 and defaults to 1, so 0 is out of range, while the function may be 0
  // and has that as its default. The count has update type 4 and the pairs have 2.
  static constexpr std::string_view rows[] = {
      "0x0000 functionareacount ubyte 1 4 1 8 1",
      "0x0100 functionarea1 ushort 1 2 1 65535 1",
      "0x0101 functionareafunction1 ushort 1 2 0 65535 0",
      "0x0200 functionarea2 ushort 1 2 1 65535 1",
      "0x0201 functionareafunction2 ushort 1 2 0 65535 0",
      "0x0300 functionarea3 ushort 1 2 1 65535 1",
      "0x0301 functionareafunction3 ushort 1 2 0 65535 0",
      "0x0400 functionarea4 ushort 1 2 1 65535 1",
      "0x0401 functionareafunction4 ushort 1 2 0 65535 0",
      "0x0500 functionarea5 ushort 1 2 1 65535 1",
      "0x0501 functionareafunction5 ushort 1 2 0 65535 0",
      "0x0600 functionarea6 ushort 1 2 1 65535 1",
      "0x0601 functionareafunction6 ushort 1 2 0 65535 0",
      "0x0700 functionarea7 ushort 1 2 1 65535 1",
      "0x0701 functionareafunction7 ushort 1 2 0 65535 0",
      "0x0800 functionarea8 ushort 1 2 1 65535 1",
      "0x0801 functionareafunction8 ushort 1 2 0 65535 0",
  };
};

// Lists eight doors with three parameters each, then the door clear function with its volume.
// DoorGroup computes the door ids from an index, so the distance between doors is part of what
// this table fixes.
template <>
struct Table<DoorGroup> {
  static constexpr unsigned short groupId = 0x0800;
  static constexpr std::string_view groupName = "door";
  // Door n is at 0x0100 * n, followed by delay and polarity. The clear function sits at 0x1000,
  // where a sixteenth door would begin; its type ubyte is what makes a ushort access with index 15
  // fail in DoorGroupTest. The polarity takes 43 to 45, and its default 45 is DoorPolarity::Minus.
  // Widths and depths may be negative down to -3000, but heights are sshort with a minimum of 0,
  // so a negative height falls back to the default.
  static constexpr std::string_view rows[] = {
      "0x0000 doorcount ubyte 1 4 1 8 1",
      "0x0100 dooraddr1 ushort 1 2 1 65535 1",
      "0x0101 doordelay1 ushort 1 2 0 65535 0",
      "0x0102 doorpolarity1 ubyte 1 2 43 45 45",
      "0x0200 dooraddr2 ushort 1 2 1 65535 1",
      "0x0201 doordelay2 ushort 1 2 0 65535 0",
      "0x0202 doorpolarity2 ubyte 1 2 43 45 45",
      "0x0300 dooraddr3 ushort 1 2 1 65535 1",
      "0x0301 doordelay3 ushort 1 2 0 65535 0",
      "0x0302 doorpolarity3 ubyte 1 2 43 45 45",
      "0x0400 dooraddr4 ushort 1 2 1 65535 1",
      "0x0401 doordelay4 ushort 1 2 0 65535 0",
      "0x0402 doorpolarity4 ubyte 1 2 43 45 45",
      "0x0500 dooraddr5 ushort 1 2 1 65535 1",
      "0x0501 doordelay5 ushort 1 2 0 65535 0",
      "0x0502 doorpolarity5 ubyte 1 2 43 45 45",
      "0x0600 dooraddr6 ushort 1 2 1 65535 1",
      "0x0601 doordelay6 ushort 1 2 0 65535 0",
      "0x0602 doorpolarity6 ubyte 1 2 43 45 45",
      "0x0700 dooraddr7 ushort 1 2 1 65535 1",
      "0x0701 doordelay7 ushort 1 2 0 65535 0",
      "0x0702 doorpolarity7 ubyte 1 2 43 45 45",
      "0x0800 dooraddr8 ushort 1 2 1 65535 1",
      "0x0801 doordelay8 ushort 1 2 0 65535 0",
      "0x0802 doorpolarity8 ubyte 1 2 43 45 45",
      "0x1000 doorclearfunction ubyte 1 2 0 1 0",
      "0x1001 doorclearvolumewidthleft sshort 1 2 -3000 3000 -200",
      "0x1002 doorclearvolumewidthright sshort 1 2 -3000 3000 200",
      "0x1003 doorclearvolumedepthin sshort 1 2 -3000 3000 500",
      "0x1004 doorclearvolumedepthout sshort 1 2 -3000 3000 0",
      "0x1005 doorclearvolumeheighttop sshort 1 2 0 3000 1950",
      "0x1006 doorclearvolumeheightbottom sshort 1 2 0 3000 500",
  };
};

// Four settings of the hall sensor with consecutive ids and no numbered family.
template <>
struct Table<HallSensorGroup> {
  // The one group id in this header that is not a multiple of 0x0100; it lies between the door
  // group at 0x0800 and the function area door group at 0x0900.
  static constexpr unsigned short groupId = 0x0880;
  static constexpr std::string_view groupName = "hallsensor";
  // The polarity has the same type, limits and default as a door polarity. Enable and function
  // both range from 0 to 1 but differ in type, bool against ubyte, so accessors of one type do not
  // fit the other. "hallsensorfunktion" is spelled with a k and has to stay so to match the
  // registered name.
  static constexpr std::string_view rows[] = {
      "0x0000 hallsensorenable bool 1 2 0 1 0",
      "0x0001 hallsensorpolarity ubyte 1 2 43 45 45",
      "0x0002 hallsensorfunktion ubyte 1 2 0 1 0",
      "0x0003 hallsensordebouncetime ushort 1 2 0 1000 10",
  };
};

// Connects function areas with doors through sixteen assignments of two indexes each. As with the
// areas and doors themselves, the pairs exist whatever the count says, and its default is 1.
template <>
struct Table<FunctionAreaDoorGroup> {
  static constexpr unsigned short groupId = 0x0900;
  static constexpr std::string_view groupName = "functionareadoor";
  // Assignment n is at 0x0100 * n, the area index first and the door index one id higher. The
  // number in the name is decimal and the id hexadecimal: assignment 10 is at 0x0A00 and
  // assignment 16 at 0x1000. Indexes start at 1, so 0 is rejected in favour of the default 1. The
  // upper limit is that of the type and is not linked to the count of areas or doors. All 33 rows,
  // the count included, have update type 4.
  static constexpr std::string_view rows[] = {
      "0x0000 functionareadoorcount ubyte 1 4 1 16 1",
      "0x0100 assignment1faindex ushort 1 4 1 65535 1",
      "0x0101 assignment1doorindex ushort 1 4 1 65535 1",
      "0x0200 assignment2faindex ushort 1 4 1 65535 1",
      "0x0201 assignment2doorindex ushort 1 4 1 65535 1",
      "0x0300 assignment3faindex ushort 1 4 1 65535 1",
      "0x0301 assignment3doorindex ushort 1 4 1 65535 1",
      "0x0400 assignment4faindex ushort 1 4 1 65535 1",
      "0x0401 assignment4doorindex ushort 1 4 1 65535 1",
      "0x0500 assignment5faindex ushort 1 4 1 65535 1",
      "0x0501 assignment5doorindex ushort 1 4 1 65535 1",
      "0x0600 assignment6faindex ushort 1 4 1 65535 1",
      "0x0601 assignment6doorindex ushort 1 4 1 65535 1",
      "0x0700 assignment7faindex ushort 1 4 1 65535 1",
      "0x0701 assignment7doorindex ushort 1 4 1 65535 1",
      "0x0800 assignment8faindex ushort 1 4 1 65535 1",
      "0x0801 assignment8doorindex ushort 1 4 1 65535 1",
      "0x0900 assignment9faindex ushort 1 4 1 65535 1",
      "0x0901 assignment9doorindex ushort 1 4 1 65535 1",
      "0x0A00 assignment10faindex ushort 1 4 1 65535 1",
      "0x0A01 assignment10doorindex ushort 1 4 1 65535 1",
      "0x0B00 assignment11faindex ushort 1 4 1 65535 1",
      "0x0B01 assignment11doorindex ushort 1 4 1 65535 1",
      "0x0C00 assignment12faindex ushort 1 4 1 65535 1",
      "0x0C01 assignment12doorindex ushort 1 4 1 65535 1",
      "0x0D00 assignment13faindex ushort 1 4 1 65535 1",
      "0x0D01 assignment13doorindex ushort 1 4 1 65535 1",
      "0x0E00 assignment14faindex ushort 1 4 1 65535 1",
      "0x0E01 assignment14doorindex ushort 1 4 1 65535 1",
      "0x0F00 assignment15faindex ushort 1 4 1 65535 1",
      "0x0F01 assignment15doorindex ushort 1 4 1 65535 1",
      "0x1000 assignment16faindex ushort 1 4 1 65535 1",
      "0x1001 assignment16doorindex ushort 1 4 1 65535 1",
  };
};

// Gathers the picture settings, the exposure control, the temperature compensation and the HDR
// factors. It is the one table here with float parameters, which makes the text form of the
// numbers matter.
template <>
struct Table<FpgaPictureGroup> {
  static constexpr unsigned short groupId = 0x0600;
  static constexpr std::string_view groupName = "fpgapicture";
  // Whole floats are written without a decimal point, "1800" and not "1800.0", and fractions with
  // few digits. A float cannot hold 0.2 exactly and stores about 0.200000003, so a comparison with
  // these texts works only on a value formatted to about six significant digits. The exposure
  // control block from 0x0300 to 0x030C has update type 3 throughout. "offset" is the single row
  // with update type 0. Names ending in "r2" repeat a setting with its limits but mostly with
  // another default, 26 against 16 for "minexpvr2".
  static constexpr std::string_view rows[] = {
      "0x0000 frequency ushort 1 4 0 4 1",
      "0x0001 offset ushort 1 0 0 255 180",
      "0x0002 illumination ushort 1 4 0 255 3",
      "0x0003 threshold ushort 1 2 0 4095 0",
      "0x0004 saturation ushort 1 2 0 4095 4095",
      "0x0005 integrationtime ushort 1 2 1 255 128",
      "0x0006 uploadfrequency ushort 1 4 0 4 1",
      "0x0100 pictureperiod ushort 1 2 4 255 5",
      "0x0101 maxtemp ushort 1 2 0 125 85",
      "0x0102 ledpermanent bool 1 2 0 1 0",
      "0x0200 mirroring ushort 1 4 0 3 0",
      "0x0300 exposurecontrol bool 1 3 0 1 1",
      "0x0301 w float 1 3 0 2000 1800",
      "0x0302 kp float 1 3 0 2 0.5",
      "0x0303 ki float 1 3 0 2 0.6",
      "0x0304 kd float 1 3 0 2 0.5",
      "0x0305 ks float 1 3 0 20 0.2",
      "0x0306 maxsatpix float 1 3 1 500 2",
      "0x0307 kwdec float 1 3 0 2 1",
      "0x0308 kwinc float 1 3 0 1 0.4",
      "0x0309 minexpv float 1 3 1 255 16",
      "0x030A maxexpv float 1 3 1 255 255",
      "0x030B minexpvr2 float 1 3 1 255 26",
      "0x030C maxexpvr2 float 1 3 1 255 255",
      "0x0400 offsettemperature float 1 4 0 85 0",
      "0x0401 temperaturecoefficient float 1 2 0 10 4.5",
      "0x0402 temperaturecoefficientr2 float 1 2 0 10 2.4",
      "0x0500 hdrmode ushort 1 2 0 2 0",
      "0x0501 hdrfactor float 1 2 0 15 7",
      "0x0502 hdrfactorr2 float 1 2 0 15 3.5",
  };
};

// Three obstacle settings: a switch, a type and a bitmap stored as raw bytes.
template <>
struct Table<ImageGroup> {
  static constexpr unsigned short groupId = 0x0D00;
  static constexpr std::string_view groupName = "image";
  // {00*80} is short for eighty zero bytes, as many as the count of the bitmap. It states a
  // registered default, whereas "none" in other tables marks an array registered without one, even
  // though both leave zeros in the parameter.
  static constexpr std::string_view rows[] = {
      "0x0000 obstacledetection bool 1 2 0 1 0",
      "0x0001 obstacledetectiontype ushort 1 2 0 0 0",
      "0x0002 obstaclebitmap ubyte_array 80 2 0 0 {00*80}",
  };
};

// Two thresholds and a count come first, then fifty pairs of category name and level. The pairs
// carry a number in their names that is hexadecimal, unlike the decimal numbers of the counting
// and reserved groups.
template <>
struct Table<LoggerGroup> {
  static constexpr unsigned short groupId = 0x0B00;
  static constexpr std::string_view groupName = "logger";
  // The pairs run from 1 to 32 in hexadecimal, which is 50, in lower case and without leading
  // zeros: "loggcatname9" is followed by "loggcatnamea", and "loggcatname10" is the sixteenth.
  // Pair n has its name at 0x0100 + 2 * (n - 1) and its level one id higher, so "loggcatname32" is
  // at 0x0100 + 98 = 0x0162. Levels and the console threshold go up to 800, but the flash
  // threshold stops at 500. The console threshold is the one row with update type 2; the others
  // have 4.
  static constexpr std::string_view rows[] = {
      "0x0000 loggcategorycount ubyte 1 4 0 128 0",
      "0x0001 consolethreshold ushort 1 2 0 800 400",
      "0x0002 flashthreshold ushort 1 4 0 500 400",
      "0x0100 loggcatname1 string 32 4 0 0 none",
      "0x0101 loggcatlevel1 ushort 1 4 0 800 400",
      "0x0102 loggcatname2 string 32 4 0 0 none",
      "0x0103 loggcatlevel2 ushort 1 4 0 800 400",
      "0x0104 loggcatname3 string 32 4 0 0 none",
      "0x0105 loggcatlevel3 ushort 1 4 0 800 400",
      "0x0106 loggcatname4 string 32 4 0 0 none",
      "0x0107 loggcatlevel4 ushort 1 4 0 800 400",
      "0x0108 loggcatname5 string 32 4 0 0 none",
      "0x0109 loggcatlevel5 ushort 1 4 0 800 400",
      "0x010A loggcatname6 string 32 4 0 0 none",
      "0x010B loggcatlevel6 ushort 1 4 0 800 400",
      "0x010C loggcatname7 string 32 4 0 0 none",
      "0x010D loggcatlevel7 ushort 1 4 0 800 400",
      "0x010E loggcatname8 string 32 4 0 0 none",
      "0x010F loggcatlevel8 ushort 1 4 0 800 400",
      "0x0110 loggcatname9 string 32 4 0 0 none",
      "0x0111 loggcatlevel9 ushort 1 4 0 800 400",
      "0x0112 loggcatnamea string 32 4 0 0 none",
      "0x0113 loggcatlevela ushort 1 4 0 800 400",
      "0x0114 loggcatnameb string 32 4 0 0 none",
      "0x0115 loggcatlevelb ushort 1 4 0 800 400",
      "0x0116 loggcatnamec string 32 4 0 0 none",
      "0x0117 loggcatlevelc ushort 1 4 0 800 400",
      "0x0118 loggcatnamed string 32 4 0 0 none",
      "0x0119 loggcatleveld ushort 1 4 0 800 400",
      "0x011A loggcatnamee string 32 4 0 0 none",
      "0x011B loggcatlevele ushort 1 4 0 800 400",
      "0x011C loggcatnamef string 32 4 0 0 none",
      "0x011D loggcatlevelf ushort 1 4 0 800 400",
      "0x011E loggcatname10 string 32 4 0 0 none",
      "0x011F loggcatlevel10 ushort 1 4 0 800 400",
      "0x0120 loggcatname11 string 32 4 0 0 none",
      "0x0121 loggcatlevel11 ushort 1 4 0 800 400",
      "0x0122 loggcatname12 string 32 4 0 0 none",
      "0x0123 loggcatlevel12 ushort 1 4 0 800 400",
      "0x0124 loggcatname13 string 32 4 0 0 none",
      "0x0125 loggcatlevel13 ushort 1 4 0 800 400",
      "0x0126 loggcatname14 string 32 4 0 0 none",
      "0x0127 loggcatlevel14 ushort 1 4 0 800 400",
      "0x0128 loggcatname15 string 32 4 0 0 none",
      "0x0129 loggcatlevel15 ushort 1 4 0 800 400",
      "0x012A loggcatname16 string 32 4 0 0 none",
      "0x012B loggcatlevel16 ushort 1 4 0 800 400",
      "0x012C loggcatname17 string 32 4 0 0 none",
      "0x012D loggcatlevel17 ushort 1 4 0 800 400",
      "0x012E loggcatname18 string 32 4 0 0 none",
      "0x012F loggcatlevel18 ushort 1 4 0 800 400",
      "0x0130 loggcatname19 string 32 4 0 0 none",
      "0x0131 loggcatlevel19 ushort 1 4 0 800 400",
      "0x0132 loggcatname1a string 32 4 0 0 none",
      "0x0133 loggcatlevel1a ushort 1 4 0 800 400",
      "0x0134 loggcatname1b string 32 4 0 0 none",
      "0x0135 loggcatlevel1b ushort 1 4 0 800 400",
      "0x0136 loggcatname1c string 32 4 0 0 none",
      "0x0137 loggcatlevel1c ushort 1 4 0 800 400",
      "0x0138 loggcatname1d string 32 4 0 0 none",
      "0x0139 loggcatlevel1d ushort 1 4 0 800 400",
      "0x013A loggcatname1e string 32 4 0 0 none",
      "0x013B loggcatlevel1e ushort 1 4 0 800 400",
      "0x013C loggcatname1f string 32 4 0 0 none",
      "0x013D loggcatlevel1f ushort 1 4 0 800 400",
      "0x013E loggcatname20 string 32 4 0 0 none",
      "0x013F loggcatlevel20 ushort 1 4 0 800 400",
      "0x0140 loggcatname21 string 32 4 0 0 none",
      "0x0141 loggcatlevel21 ushort 1 4 0 800 400",
      "0x0142 loggcatname22 string 32 4 0 0 none",
      "0x0143 loggcatlevel22 ushort 1 4 0 800 400",
      "0x0144 loggcatname23 string 32 4 0 0 none",
      "0x0145 loggcatlevel23 ushort 1 4 0 800 400",
      "0x0146 loggcatname24 string 32 4 0 0 none",
      "0x0147 loggcatlevel24 ushort 1 4 0 800 400",
      "0x0148 loggcatname25 string 32 4 0 0 none",
      "0x0149 loggcatlevel25 ushort 1 4 0 800 400",
      "0x014A loggcatname26 string 32 4 0 0 none",
      "0x014B loggcatlevel26 ushort 1 4 0 800 400",
      "0x014C loggcatname27 string 32 4 0 0 none",
      "0x014D loggcatlevel27 ushort 1 4 0 800 400",
      "0x014E loggcatname28 string 32 4 0 0 none",
      "0x014F loggcatlevel28 ushort 1 4 0 800 400",
      "0x0150 loggcatname29 string 32 4 0 0 none",
      "0x0151 loggcatlevel29 ushort 1 4 0 800 400",
      "0x0152 loggcatname2a string 32 4 0 0 none",
      "0x0153 loggcatlevel2a ushort 1 4 0 800 400",
      "0x0154 loggcatname2b string 32 4 0 0 none",
      "0x0155 loggcatlevel2b ushort 1 4 0 800 400",
      "0x0156 loggcatname2c string 32 4 0 0 none",
      "0x0157 loggcatlevel2c ushort 1 4 0 800 400",
      "0x0158 loggcatname2d string 32 4 0 0 none",
      "0x0159 loggcatlevel2d ushort 1 4 0 800 400",
      "0x015A loggcatname2e string 32 4 0 0 none",
      "0x015B loggcatlevel2e ushort 1 4 0 800 400",
      "0x015C loggcatname2f string 32 4 0 0 none",
      "0x015D loggcatlevel2f ushort 1 4 0 800 400",
      "0x015E loggcatname30 string 32 4 0 0 none",
      "0x015F loggcatlevel30 ushort 1 4 0 800 400",
      "0x0160 loggcatname31 string 32 4 0 0 none",
      "0x0161 loggcatlevel31 ushort 1 4 0 800 400",
      "0x0162 loggcatname32 string 32 4 0 0 none",
      "0x0163 loggcatlevel32 ushort 1 4 0 800 400",
  };
};

// Twenty signed parameters that are alike except for id and name, in the group with the highest id
// of this header.
template <>
struct Table<ReservedGroup> {
  static constexpr unsigned short groupId = 0x0F00;
  static constexpr std::string_view groupName = "reserved";
  // Parameter n has the id n - 1, and the names count in decimal: "reservedparam17" is 0x0010 and
  // "reservedparam20" is 0x0013. The limits are symmetric, so the smallest 32-bit value,
  // -2147483648, lies just outside the range and is not a value these parameters can keep.
  static constexpr std::string_view rows[] = {
      "0x0000 reservedparam1 slong 1 2 -2147483647 2147483647 0",
      "0x0001 reservedparam2 slong 1 2 -2147483647 2147483647 0",
      "0x0002 reservedparam3 slong 1 2 -2147483647 2147483647 0",
      "0x0003 reservedparam4 slong 1 2 -2147483647 2147483647 0",
      "0x0004 reservedparam5 slong 1 2 -2147483647 2147483647 0",
      "0x0005 reservedparam6 slong 1 2 -2147483647 2147483647 0",
      "0x0006 reservedparam7 slong 1 2 -2147483647 2147483647 0",
      "0x0007 reservedparam8 slong 1 2 -2147483647 2147483647 0",
      "0x0008 reservedparam9 slong 1 2 -2147483647 2147483647 0",
      "0x0009 reservedparam10 slong 1 2 -2147483647 2147483647 0",
      "0x000A reservedparam11 slong 1 2 -2147483647 2147483647 0",
      "0x000B reservedparam12 slong 1 2 -2147483647 2147483647 0",
      "0x000C reservedparam13 slong 1 2 -2147483647 2147483647 0",
      "0x000D reservedparam14 slong 1 2 -2147483647 2147483647 0",
      "0x000E reservedparam15 slong 1 2 -2147483647 2147483647 0",
      "0x000F reservedparam16 slong 1 2 -2147483647 2147483647 0",
      "0x0010 reservedparam17 slong 1 2 -2147483647 2147483647 0",
      "0x0011 reservedparam18 slong 1 2 -2147483647 2147483647 0",
      "0x0012 reservedparam19 slong 1 2 -2147483647 2147483647 0",
      "0x0013 reservedparam20 slong 1 2 -2147483647 2147483647 0",
  };
};

} // namespace zent::configuration::expected
