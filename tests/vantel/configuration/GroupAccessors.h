/*
 * Ties parameter names to the member functions that read and write them, with one table for each
 * group type. A test picks a table with Accessors<Group> and hands forEach a callable, which runs
 * once for each row, in the order written. The rows hold member pointers and no object, so the
 * callable must bring the group it applies them to, as in (group.*getter)(). Value types change
 * from row to row, so the callable has to be generic. The tables keep no state of their own; a
 * setter acts on the object the callable supplies.
 */
#pragma once

// Every accessor pair of the groups that reaches one named parameter, for the tests that walk
// them: visit(name, getter, setter).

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

// The primary template has no definition, so calling forEach for a group without a specialization
// stops the build instead of quietly walking nothing. A new group needs its own specialization
// here, even when it has no rows, as ReservedGroup shows.
template <typename Group>
struct Accessors;

// Specializations are chosen by exact type: Accessors<CountingGroup> does not serve a class
// derived from CountingGroup. Such a class would need a table of its own.
template <>
struct Accessors<CountingGroup> {
  // The auto&& parameter makes forEach a template that accepts a temporary lambda as well as a
  // function object held by the caller. Inside, visit is a named variable and is called as an
  // lvalue for each row, so a callable with state keeps it from row to row, for example a counter
  // that grows by one per parameter.
  static void forEach(auto&& visit) {
    // Name literals differ in length and therefore in array type: "xposition" is a const char[10].
    // A callable that takes the name as const char* or std::string_view sees one type, while one
    // that takes it by auto reference is instantiated again for each new length.
    visit("xposition", &CountingGroup::getXPosition, &CountingGroup::setXPosition);
    visit("yposition", &CountingGroup::getYPosition, &CountingGroup::setYPosition);
    visit("mountingheight", &CountingGroup::getMountingHeight, &CountingGroup::setMountingHeight);
    visit("counting", &CountingGroup::getCounting, &CountingGroup::setCounting);
    visit("mastersensor", &CountingGroup::getMasterSensor, &CountingGroup::setMasterSensor);
    visit("countingalgorithm", &CountingGroup::getCountingAlgorithm, &CountingGroup::setCountingAlgorithm);
    // The name leaves out the word Door that both methods carry, so a parameter name cannot be
    // derived from its method by lowering the case. The literal has to be written by hand.
    visit("framesafterclosing", &CountingGroup::getFramesAfterDoorClosing,
          &CountingGroup::setFramesAfterDoorClosing);
    visit("counteroverrunenable", &CountingGroup::getCounterOverrunEnable,
          &CountingGroup::setCounterOverrunEnable);
    // xwallleft and xwallright go with the XDistanceToWall methods, while sidewallleft and
    // sidewallright further down go with the SideWall methods. They are separate parameters, and
    // crossing them would make a test report the wrong name.
    visit("xwallleft", &CountingGroup::getXDistanceToWallLeft, &CountingGroup::setXDistanceToWallLeft);
    visit("xwallright", &CountingGroup::getXDistanceToWallRight, &CountingGroup::setXDistanceToWallRight);
    visit("minobjectheight", &CountingGroup::getMinObjectHeight, &CountingGroup::setMinObjectHeight);
    // Getter and setter are spelled differently here, Cild against Child. Both have to be written
    // as the class declares them, so a macro that builds the two pointers from one stem would not
    // cover this row.
    visit("thresholdchildadult", &CountingGroup::getThresholdCildAdult,
          &CountingGroup::setThresholdChildAdult);
    visit("zmindetection", &CountingGroup::getZMinDetection, &CountingGroup::setZMinDetection);
    visit("doortosensordistance", &CountingGroup::getDoorToSensorDistance,
          &CountingGroup::setDoorToSensorDistance);
    visit("peoplepathlength", &CountingGroup::getPeoplePathLength, &CountingGroup::setPeoplePathLength);
    visit("boardingpeoplepathdifference", &CountingGroup::getBoardingPeoplePathDifference,
          &CountingGroup::setBoardingPeoplePathDifference);
    visit("countsmallchildren", &CountingGroup::getCountSmallChildren, &CountingGroup::setCountSmallChildren);
    visit("medianfilter", &CountingGroup::getMedianFilter, &CountingGroup::setMedianFilter);
    visit("averagefilter", &CountingGroup::getAverageFilter, &CountingGroup::setAverageFilter);
    visit("maxdistfeaturefusion", &CountingGroup::getMaxDistFeatureFusion,
          &CountingGroup::setMaxDistFeatureFusion);
    visit("sidewallleft", &CountingGroup::getSideWallLeft, &CountingGroup::setSideWallLeft);
    visit("sidewallright", &CountingGroup::getSideWallRight, &CountingGroup::setSideWallRight);
    visit("vehicleedgeoffset", &CountingGroup::getVehicleEdgeOffset, &CountingGroup::setVehicleEdgeOffset);
    // These three rows differ by a single letter, and forEach does not compare a name with its
    // pointers. When a row is copied, all three arguments have to change together: the name, the
    // getter and the setter.
    visit("xaxisrotationangle", &CountingGroup::getXAxisRotationAngle, &CountingGroup::setXAxisRotationAngle);
    visit("yaxisrotationangle", &CountingGroup::getYAxisRotationAngle, &CountingGroup::setYAxisRotationAngle);
    visit("zaxisrotationangle", &CountingGroup::getZAxisRotationAngle, &CountingGroup::setZAxisRotationAngle);
    visit("dooropeningangleleft", &CountingGroup::getDoorOpeningAngleLeft,
          &CountingGroup::setDoorOpeningAngleLeft);
    visit("dooropeningangleright", &CountingGroup::getDoorOpeningAngleRight,
          &CountingGroup::setDoorOpeningAngleRight);
    // The adult and child names carry a person prefix that their methods lack. The rows for bike,
    // buggy, dog and baggage use the same stem on both sides.
    visit("personadultenable", &CountingGroup::getAdultEnable, &CountingGroup::setAdultEnable);
    visit("personchildenable", &CountingGroup::getChildEnable, &CountingGroup::setChildEnable);
    visit("bikeenable", &CountingGroup::getBikeEnable, &CountingGroup::setBikeEnable);
    visit("buggyenable", &CountingGroup::getBuggyEnable, &CountingGroup::setBuggyEnable);
    visit("dogenable", &CountingGroup::getDogEnable, &CountingGroup::setDogEnable);
    visit("baggageenable", &CountingGroup::getBaggageEnable, &CountingGroup::setBaggageEnable);
    visit("sabotageenable", &CountingGroup::getSabotageEnable, &CountingGroup::setSabotageEnable);
    visit("sabotageparam", &CountingGroup::getSabotageParameter, &CountingGroup::setSabotageParameter);
    visit("sabotageaggregation", &CountingGroup::getSabotageAggregation,
          &CountingGroup::setSabotageAggregation);
    visit("doordetectionenable", &CountingGroup::getDoorDetectionEnable,
          &CountingGroup::setDoorDetectionEnable);
    visit("startactivationmode", &CountingGroup::getStartActivationMode,
          &CountingGroup::setStartActivationMode);
    visit("categorycount", &CountingGroup::getCategoryCount, &CountingGroup::setCategoryCount);
    visit("classifiermode", &CountingGroup::getClassifierMode, &CountingGroup::setClassifierMode);
    // The ending tof1, tof2, int1 or int2 is part of the method name as well as of the parameter
    // name, so each threshold needs its own row and the callable has no index to pass.
    visit("backgroundmodelintensitythresholdtof1", &CountingGroup::getBackgroundModelIntensityThresholdTof1,
          &CountingGroup::setBackgroundModelIntensityThresholdTof1);
    visit("backgroundmodelintensitythresholdtof2", &CountingGroup::getBackgroundModelIntensityThresholdTof2,
          &CountingGroup::setBackgroundModelIntensityThresholdTof2);
    visit("backgroundmodelintensitythresholdint1", &CountingGroup::getBackgroundModelIntensityThresholdInt1,
          &CountingGroup::setBackgroundModelIntensityThresholdInt1);
    visit("backgroundmodelintensitythresholdint2", &CountingGroup::getBackgroundModelIntensityThresholdInt2,
          &CountingGroup::setBackgroundModelIntensityThresholdInt2);
    visit("countingdatapushoption", &CountingGroup::getCountingDataPushOption,
          &CountingGroup::setCountingDataPushOption);
    visit("countingdatapushinterval", &CountingGroup::getCountingDataPushInterval,
          &CountingGroup::setCountingDataPushInterval);
    visit("bikepriorclass", &CountingGroup::getBikePriorClass, &CountingGroup::setBikePriorClass);
    // This name ends in categorycount, which is a parameter of its own a few rows above. Comparing
    // whole names keeps the two apart; a test on the ending would match both.
    visit("throttlingcategorycount", &CountingGroup::getThrottlingCategoryCount,
          &CountingGroup::setThrottlingCategoryCount);
  }
};

// The last six rows repeat the six volume limits with the publicmode ending, in the same order as
// the plain ones near the top, so the two sets can be compared row by row when one of them
// changes.
template <>
struct Accessors<SeparationGroup> {
  static void forEach(auto&& visit) {
    visit("toleratederrorframerate", &SeparationGroup::getToleratedErrorFramerate,
          &SeparationGroup::setToleratedErrorFramerate);
    // Each of the six plain limit names is also the start of a publicmode name:
    // monitoredvolumeleftborder begins monitoredvolumeleftborderpublicmode. A lookup has to
    // compare the whole name, or a change to one parameter could be taken for a change to the
    // other.
    visit("monitoredvolumeleftborder", &SeparationGroup::getMonitoredVolumeLeftBorder,
          &SeparationGroup::setMonitoredVolumeLeftBorder);
    visit("monitoredvolumerightborder", &SeparationGroup::getMonitoredVolumeRightBorder,
          &SeparationGroup::setMonitoredVolumeRightBorder);
    visit("monitoredvolumeoutsideborder", &SeparationGroup::getMonitoredVolumeOutsideBorder,
          &SeparationGroup::setMonitoredVolumeOutsideBorder);
    visit("monitoredvolumeinsideborder", &SeparationGroup::getMonitoredVolumeInsideBorder,
          &SeparationGroup::setMonitoredVolumeInsideBorder);
    visit("monitoredvolumemindistance", &SeparationGroup::getMonitoredVolumeMinDistance,
          &SeparationGroup::setMonitoredVolumeMinDistance);
    visit("monitoredvolumemaxdistance", &SeparationGroup::getMonitoredVolumeMaxDistance,
          &SeparationGroup::setMonitoredVolumeMaxDistance);
    visit("minimumpersonheight", &SeparationGroup::getMinimumPersonHeight,
          &SeparationGroup::setMinimumPersonHeight);
    visit("maximumpersonheight", &SeparationGroup::getMaximumPersonHeight,
          &SeparationGroup::setMaximumPersonHeight);
    visit("minimumpersonwidth", &SeparationGroup::getMinimumPersonWidth,
          &SeparationGroup::setMinimumPersonWidth);
    visit("maximumpersonwidth", &SeparationGroup::getMaximumPersonWidth,
          &SeparationGroup::setMaximumPersonWidth);
    visit("minimumpersonthickness", &SeparationGroup::getMinimumPersonThickness,
          &SeparationGroup::setMinimumPersonThickness);
    visit("maximumpersonthickness", &SeparationGroup::getMaximumPersonThickness,
          &SeparationGroup::setMaximumPersonThickness);
    visit("issensorinrevolvingdoordrum", &SeparationGroup::getIsSensorInRevolvingDoorDrum,
          &SeparationGroup::setIsSensorInRevolvingDoorDrum);
    visit("persondirectionrestriction", &SeparationGroup::getPersonDirectionRestriction,
          &SeparationGroup::setPersonDirectionRestriction);
    visit("maxtoleratedbacktrackingdistance", &SeparationGroup::getMaxToleratedBacktrackingDistance,
          &SeparationGroup::setMaxToleratedBacktrackingDistance);
    visit("securitymintoleratedobjdistance", &SeparationGroup::getSecurityMinToleratedObjDistance,
          &SeparationGroup::setSecurityMinToleratedObjDistance);
    visit("securitymaxtoleratedfovocclusion", &SeparationGroup::getSecurityMaxToleratedFovOcclusion,
          &SeparationGroup::setSecurityMaxToleratedFovOcclusion);
    visit("securitymaxtoleratedocclusiontime", &SeparationGroup::getSecurityMaxToleratedOcclusionTime,
          &SeparationGroup::setSecurityMaxToleratedOcclusionTime);
    // The name starts with security but the methods do not, unlike the rows just before and after
    // it, where both sides carry the word.
    visit("securityseparationsensitivitylevel", &SeparationGroup::getSeparationSensitivityLevel,
          &SeparationGroup::setSeparationSensitivityLevel);
    // This name and the next shorten Rigorous and Public to rig and pub, while the methods spell
    // them out. A search for the full word finds the pointers but not the literal.
    visit("securityrigmaxtoleratederrortime", &SeparationGroup::getSecurityRigorousMaxToleratedErrorTime,
          &SeparationGroup::setSecurityRigorousMaxToleratedErrorTime);
    visit("securitypubmaxtoleratederrortime", &SeparationGroup::getSecurityPublicMaxToleratedErrorTime,
          &SeparationGroup::setSecurityPublicMaxToleratedErrorTime);
    // The methods mark the mode with InPublicMode, the names with publicmode alone. Adding the
    // "in" to a literal would produce a name that differs from the others of this set.
    visit("monitoredvolumeleftborderpublicmode", &SeparationGroup::getMonitoredVolumeLeftBorderInPublicMode,
          &SeparationGroup::setMonitoredVolumeLeftBorderInPublicMode);
    visit("monitoredvolumerightborderpublicmode", &SeparationGroup::getMonitoredVolumeRightBorderInPublicMode,
          &SeparationGroup::setMonitoredVolumeRightBorderInPublicMode);
    visit("monitoredvolumeoutsideborderpublicmode", &SeparationGroup::getMonitoredVolumeOutsideBorderInPublicMode,
          &SeparationGroup::setMonitoredVolumeOutsideBorderInPublicMode);
    visit("monitoredvolumeinsideborderpublicmode", &SeparationGroup::getMonitoredVolumeInsideBorderInPublicMode,
          &SeparationGroup::setMonitoredVolumeInsideBorderInPublicMode);
    visit("monitoredvolumemindistancepublicmode", &SeparationGroup::getMonitoredVolumeMinDistanceInPublicMode,
          &SeparationGroup::setMonitoredVolumeMinDistanceInPublicMode);
    visit("monitoredvolumemaxdistancepublicmode", &SeparationGroup::getMonitoredVolumeMaxDistanceInPublicMode,
          &SeparationGroup::setMonitoredVolumeMaxDistanceInPublicMode);
  }
};

// With a single row the callable runs exactly once, so a test that counts visits has to expect one
// for this group.
template <>
struct Accessors<ConfigurationGroup> {
  static void forEach(auto&& visit) {
    visit("configversion", &ConfigurationGroup::getConfigVersion, &ConfigurationGroup::setConfigVersion);
  }
};

// Sensor, basis, led1, led2, chassis, voska and lowerassembly each have a long name, a short name
// and a serial. The rows productionindex, productionid, blackfinrevision and sensorrevision stand
// alone, so the table is more than a list of parts combined with three endings.
template <>
struct Accessors<ComponentGroup> {
  static void forEach(auto&& visit) {
    visit("sensornamelong", &ComponentGroup::getSensorNameLong, &ComponentGroup::setSensorNameLong);
    visit("sensornameshort", &ComponentGroup::getSensorNameShort, &ComponentGroup::setSensorNameShort);
    visit("sensorserial", &ComponentGroup::getSensorSerial, &ComponentGroup::setSensorSerial);
    visit("productionindex", &ComponentGroup::getProductionIndex, &ComponentGroup::setProductionIndex);
    visit("productionid", &ComponentGroup::getProductionId, &ComponentGroup::setProductionId);
    visit("basisnamelong", &ComponentGroup::getBasisNameLong, &ComponentGroup::setBasisNameLong);
    visit("basisnameshort", &ComponentGroup::getBasisNameShort, &ComponentGroup::setBasisNameShort);
    visit("basisserial", &ComponentGroup::getBasisSerial, &ComponentGroup::setBasisSerial);
    // The number sits inside both the name and the method, as in led1namelong and Led1NameLong,
    // whereas the timestamp and firmware tables put it at the end. Turning a copied row for 1 into
    // one for 2 means changing it in three places.
    visit("led1namelong", &ComponentGroup::getLed1NameLong, &ComponentGroup::setLed1NameLong);
    visit("led1nameshort", &ComponentGroup::getLed1NameShort, &ComponentGroup::setLed1NameShort);
    visit("led1serial", &ComponentGroup::getLed1Serial, &ComponentGroup::setLed1Serial);
    visit("led2namelong", &ComponentGroup::getLed2NameLong, &ComponentGroup::setLed2NameLong);
    visit("led2nameshort", &ComponentGroup::getLed2NameShort, &ComponentGroup::setLed2NameShort);
    visit("led2serial", &ComponentGroup::getLed2Serial, &ComponentGroup::setLed2Serial);
    visit("chassisnamelong", &ComponentGroup::getChassisNameLong, &ComponentGroup::setChassisNameLong);
    visit("chassisnameshort", &ComponentGroup::getChassisNameShort, &ComponentGroup::setChassisNameShort);
    visit("chassisserial", &ComponentGroup::getChassisSerial, &ComponentGroup::setChassisSerial);
    visit("blackfinrevision", &ComponentGroup::getBlackfinRevision, &ComponentGroup::setBlackfinRevision);
    visit("sensorrevision", &ComponentGroup::getSensorRevision, &ComponentGroup::setSensorRevision);
    visit("voskanamelong", &ComponentGroup::getVoskaNameLong, &ComponentGroup::setVoskaNameLong);
    visit("voskanameshort", &ComponentGroup::getVoskaNameShort, &ComponentGroup::setVoskaNameShort);
    visit("voskaserial", &ComponentGroup::getVoskaSerial, &ComponentGroup::setVoskaSerial);
    visit("lowerassemblynamelong", &ComponentGroup::getLowerAssemblyNameLong,
          &ComponentGroup::setLowerAssemblyNameLong);
    visit("lowerassemblynameshort", &ComponentGroup::getLowerAssemblyNameShort,
          &ComponentGroup::setLowerAssemblyNameShort);
    visit("lowerassemblyserial", &ComponentGroup::getLowerAssemblySerial,
          &ComponentGroup::setLowerAssemblySerial);
  }
};

// The dateof rows match their methods word for word, while the upload rows drop the word Date:
// uploadapplication goes with UploadApplicationDate.
template <>
struct Accessors<TimestampGroup> {
  static void forEach(auto&& visit) {
    visit("dateofbirth", &TimestampGroup::getDateOfBirth, &TimestampGroup::setDateOfBirth);
    visit("dateofburnin", &TimestampGroup::getDateOfBurnIn, &TimestampGroup::setDateOfBurnIn);
    visit("dateoffunctionaltest", &TimestampGroup::getDateOfFunctionalTest,
          &TimestampGroup::setDateOfFunctionalTest);
    visit("uploadcommunication", &TimestampGroup::getUploadCommunicationDate,
          &TimestampGroup::setUploadCommunicationDate);
    visit("uploadapplication", &TimestampGroup::getUploadApplicationDate,
          &TimestampGroup::setUploadApplicationDate);
    // The digit closes both sides, but the method has Date in front of it, so uploadfpgafile1
    // belongs to UploadFpgaFileDate1.
    visit("uploadfpgafile1", &TimestampGroup::getUploadFpgaFileDate1,
          &TimestampGroup::setUploadFpgaFileDate1);
    visit("uploadfpgafile2", &TimestampGroup::getUploadFpgaFileDate2,
          &TimestampGroup::setUploadFpgaFileDate2);
  }
};

// Communication, application, FPGA file 1 and FPGA file 2 are each described by the same six
// fields: name, version, time, hexfile, size and checksum. That gives twenty-four rows, and a
// seventh field for all of them would take four more. The five rows at the end stand outside this
// pattern.
template <>
struct Accessors<FirmwareGroup> {
  static void forEach(auto&& visit) {
    visit("communicationname", &FirmwareGroup::getCommunicationName, &FirmwareGroup::setCommunicationName);
    visit("communicationversion", &FirmwareGroup::getCommunicationVersion,
          &FirmwareGroup::setCommunicationVersion);
    visit("communicationtime", &FirmwareGroup::getCommunicationTime, &FirmwareGroup::setCommunicationTime);
    visit("communicationhexfile", &FirmwareGroup::getCommunicationHexFile,
          &FirmwareGroup::setCommunicationHexFile);
    visit("communicationsize", &FirmwareGroup::getCommunicationSize, &FirmwareGroup::setCommunicationSize);
    visit("communicationchecksum", &FirmwareGroup::getCommunicationChecksum,
          &FirmwareGroup::setCommunicationChecksum);
    visit("applicationname", &FirmwareGroup::getApplicationName, &FirmwareGroup::setApplicationName);
    visit("applicationversion", &FirmwareGroup::getApplicationVersion, &FirmwareGroup::setApplicationVersion);
    visit("applicationtime", &FirmwareGroup::getApplicationTime, &FirmwareGroup::setApplicationTime);
    visit("applicationhexfile", &FirmwareGroup::getApplicationHexFile, &FirmwareGroup::setApplicationHexFile);
    visit("applicationsize", &FirmwareGroup::getApplicationSize, &FirmwareGroup::setApplicationSize);
    visit("applicationchecksum", &FirmwareGroup::getApplicationChecksum,
          &FirmwareGroup::setApplicationChecksum);
    // The common stem is fpgafile and the digit follows the field, not the stem. The hexfile field
    // therefore becomes fpgafilehexfile1, with the word file in it twice.
    visit("fpgafilename1", &FirmwareGroup::getFpgaFileName1, &FirmwareGroup::setFpgaFileName1);
    visit("fpgafileversion1", &FirmwareGroup::getFpgaFileVersion1, &FirmwareGroup::setFpgaFileVersion1);
    visit("fpgafiletime1", &FirmwareGroup::getFpgaFileTime1, &FirmwareGroup::setFpgaFileTime1);
    visit("fpgafilehexfile1", &FirmwareGroup::getFpgaFileHexFile1, &FirmwareGroup::setFpgaFileHexFile1);
    visit("fpgafilesize1", &FirmwareGroup::getFpgaFileSize1, &FirmwareGroup::setFpgaFileSize1);
    visit("fpgafilechecksum1", &FirmwareGroup::getFpgaFileChecksum1, &FirmwareGroup::setFpgaFileChecksum1);
    visit("fpgafilename2", &FirmwareGroup::getFpgaFileName2, &FirmwareGroup::setFpgaFileName2);
    visit("fpgafileversion2", &FirmwareGroup::getFpgaFileVersion2, &FirmwareGroup::setFpgaFileVersion2);
    visit("fpgafiletime2", &FirmwareGroup::getFpgaFileTime2, &FirmwareGroup::setFpgaFileTime2);
    visit("fpgafilehexfile2", &FirmwareGroup::getFpgaFileHexFile2, &FirmwareGroup::setFpgaFileHexFile2);
    visit("fpgafilesize2", &FirmwareGroup::getFpgaFileSize2, &FirmwareGroup::setFpgaFileSize2);
    visit("fpgafilechecksum2", &FirmwareGroup::getFpgaFileChecksum2, &FirmwareGroup::setFpgaFileChecksum2);
    visit("fpgabootmode", &FirmwareGroup::getFpgaBootMode, &FirmwareGroup::setFpgaBootMode);
    // activedspfirmware is also the start of activedspfirmwareversion in the next row. They are
    // two parameters with separate accessors, so a prefix match would confuse them.
    visit("activedspfirmware", &FirmwareGroup::getActiveDspFirmware, &FirmwareGroup::setActiveDspFirmware);
    visit("activedspfirmwareversion", &FirmwareGroup::getActiveDspFirmwareVersion,
          &FirmwareGroup::setActiveDspFirmwareVersion);
    visit("activefpgafirmwareversion", &FirmwareGroup::getActiveFpgaFirmwareVersion,
          &FirmwareGroup::setActiveFpgaFirmwareVersion);
    // This literal contains capitals, unlike the other names in these tables. An ordinary string
    // comparison is case-sensitive, so writing it in lower case to match its neighbours would make
    // it a different key.
    visit("activeUptimeCounterBitmask", &FirmwareGroup::getActiveUptimeCounterBitmask,
          &FirmwareGroup::setActiveUptimeCounterBitmask);
  }
};

// Three upload targets with five fields each make fifteen rows: tool, version, PC, address and
// user. The names shorten the target to comm, appl and fpga, while the methods say Communication,
// Application and FpgaFile, so neither side can be generated from the other without a translation
// of these words.
template <>
struct Accessors<ToolInfoGroup> {
  static void forEach(auto&& visit) {
    visit("commuploadtool", &ToolInfoGroup::getCommunicationUploadTool,
          &ToolInfoGroup::setCommunicationUploadTool);
    // The name says toolversion where the methods say only UploadVersion. It also begins with
    // commuploadtool, the name in the row above, so the two need a full comparison.
    visit("commuploadtoolversion", &ToolInfoGroup::getCommunicationUploadVersion,
          &ToolInfoGroup::setCommunicationUploadVersion);
    visit("commuploadpc", &ToolInfoGroup::getCommunicationUploadPc, &ToolInfoGroup::setCommunicationUploadPc);
    visit("commuploadaddress", &ToolInfoGroup::getCommunicationUploadAddress,
          &ToolInfoGroup::setCommunicationUploadAddress);
    visit("commuploaduser", &ToolInfoGroup::getCommunicationUploadUser,
          &ToolInfoGroup::setCommunicationUploadUser);
    visit("appluploadtool", &ToolInfoGroup::getApplicationUploadTool,
          &ToolInfoGroup::setApplicationUploadTool);
    visit("appluploadtoolversion", &ToolInfoGroup::getApplicationUploadVersion,
          &ToolInfoGroup::setApplicationUploadVersion);
    visit("appluploadpc", &ToolInfoGroup::getApplicationUploadPc, &ToolInfoGroup::setApplicationUploadPc);
    visit("appluploadaddress", &ToolInfoGroup::getApplicationUploadAddress,
          &ToolInfoGroup::setApplicationUploadAddress);
    visit("appluploaduser", &ToolInfoGroup::getApplicationUploadUser,
          &ToolInfoGroup::setApplicationUploadUser);
    visit("fpgauploadtool", &ToolInfoGroup::getFpgaFileUploadTool, &ToolInfoGroup::setFpgaFileUploadTool);
    visit("fpgauploadtoolversion", &ToolInfoGroup::getFpgaFileUploadVersion,
          &ToolInfoGroup::setFpgaFileUploadVersion);
    visit("fpgauploadpc", &ToolInfoGroup::getFpgaFileUploadPc, &ToolInfoGroup::setFpgaFileUploadPc);
    visit("fpgauploadaddress", &ToolInfoGroup::getFpgaFileUploadAddress,
          &ToolInfoGroup::setFpgaFileUploadAddress);
    visit("fpgauploaduser", &ToolInfoGroup::getFpgaFileUploadUser, &ToolInfoGroup::setFpgaFileUploadUser);
  }
};

// Some names here are found inside longer ones: port in ibisipport and fixedsubscriptionport1,
// gateway in gatewayutpaddr. Match the whole name when picking out a row.
template <>
struct Accessors<CommunicationGroup> {
  static void forEach(auto&& visit) {
    // A callable that writes through these rows changes the one object it holds, so later rows are
    // visited on an already altered group. A test that needs untouched defaults has to read them
    // before the first write or use a fresh group for each row.
    visit("macaddr", &CommunicationGroup::getMacAddr, &CommunicationGroup::setMacAddr);
    visit("ipaddr", &CommunicationGroup::getIpAddr, &CommunicationGroup::setIpAddr);
    visit("netmask", &CommunicationGroup::getNetMask, &CommunicationGroup::setNetMask);
    visit("gateway", &CommunicationGroup::getGateway, &CommunicationGroup::setGateway);
    visit("port", &CommunicationGroup::getPort, &CommunicationGroup::setPort);
    visit("dns", &CommunicationGroup::getDns, &CommunicationGroup::setDns);
    visit("sntp1", &CommunicationGroup::getSntp1, &CommunicationGroup::setSntp1);
    visit("sntp2", &CommunicationGroup::getSntp2, &CommunicationGroup::setSntp2);
    visit("ipaddressconfiguration", &CommunicationGroup::getIpAddressConfiguration,
          &CommunicationGroup::setIpAddressConfiguration);
    visit("sensorcount", &CommunicationGroup::getSensorCount, &CommunicationGroup::setSensorCount);
    visit("ownutpaddr", &CommunicationGroup::getOwnUtpAddr, &CommunicationGroup::setOwnUtpAddr);
    visit("gatewayutpaddr", &CommunicationGroup::getGatewayUtpAddr, &CommunicationGroup::setGatewayUtpAddr);
    visit("canspeed", &CommunicationGroup::getCanSpeed, &CommunicationGroup::setCanSpeed);
    visit("canprotocol", &CommunicationGroup::getCanProtocol, &CommunicationGroup::setCanProtocol);
    visit("canopenparam", &CommunicationGroup::getCanOpenParam, &CommunicationGroup::setCanOpenParam);
    visit("statusledmode", &CommunicationGroup::getStatusLedMode, &CommunicationGroup::setStatusLedMode);
    visit("ibisipport", &CommunicationGroup::getIbisIpPort, &CommunicationGroup::setIbisIpPort);
    // Enable, server IP and port form a set of three, listed for subscription 1 and again for
    // subscription 2. The digit ends the name and both method names, so all three arguments must
    // carry the same one.
    visit("fixedsubscriptionenable1", &CommunicationGroup::getFixedSubscriptionEnable1,
          &CommunicationGroup::setFixedSubscriptionEnable1);
    visit("fixedsubscriptionserverip1", &CommunicationGroup::getFixedSubscriptionServerIp1,
          &CommunicationGroup::setFixedSubscriptionServerIp1);
    visit("fixedsubscriptionport1", &CommunicationGroup::getFixedSubscriptionPort1,
          &CommunicationGroup::setFixedSubscriptionPort1);
    visit("fixedsubscriptionenable2", &CommunicationGroup::getFixedSubscriptionEnable2,
          &CommunicationGroup::setFixedSubscriptionEnable2);
    visit("fixedsubscriptionserverip2", &CommunicationGroup::getFixedSubscriptionServerIp2,
          &CommunicationGroup::setFixedSubscriptionServerIp2);
    visit("fixedsubscriptionport2", &CommunicationGroup::getFixedSubscriptionPort2,
          &CommunicationGroup::setFixedSubscriptionPort2);
  }
};

template <>
struct Accessors<IpServicesGroup> {
  static void forEach(auto&& visit) {
    visit("httpport", &IpServicesGroup::getHttpPort, &IpServicesGroup::setHttpPort);
    visit("telnetport", &IpServicesGroup::getTelnetPort, &IpServicesGroup::setTelnetPort);
    visit("ftpport", &IpServicesGroup::getFtpPort, &IpServicesGroup::setFtpPort);
    // The literal and both methods share the spelling passwort. A search for the English word
    // finds nothing in this table.
    visit("adminpasswort", &IpServicesGroup::getAdminPasswort, &IpServicesGroup::setAdminPasswort);
  }
};

// Only the count is listed. The accessors for a single area take an index, so one pointer pair
// reaches several parameters: index 0 is functionarea1 and index 7 is functionarea8. Such a pair
// cannot be tied to one literal, and a callable that passes only a value could not call its
// setter.
template <>
struct Accessors<FunctionAreaGroup> {
  static void forEach(auto&& visit) {
    visit("functionareacount", &FunctionAreaGroup::getFunctionAreaCount,
          &FunctionAreaGroup::setFunctionAreaCount);
  }
};

// The clear volume rows form opposite pairs: left and right, in and out, top and bottom. The two
// rows of a pair differ only in the last word, so check that word in the name, the getter and the
// setter when editing one.
template <>
struct Accessors<DoorGroup> {
  static void forEach(auto&& visit) {
    visit("doorcount", &DoorGroup::getDoorCount, &DoorGroup::setDoorCount);
    visit("doorclearfunction", &DoorGroup::getDoorClearFunction, &DoorGroup::setDoorClearFunction);
    visit("doorclearvolumewidthleft", &DoorGroup::getDoorClearVolumeWidthLeft,
          &DoorGroup::setDoorClearVolumeWidthLeft);
    visit("doorclearvolumewidthright", &DoorGroup::getDoorClearVolumeWidthRight,
          &DoorGroup::setDoorClearVolumeWidthRight);
    visit("doorclearvolumedepthin", &DoorGroup::getDoorClearVolumeDepthIn,
          &DoorGroup::setDoorClearVolumeDepthIn);
    visit("doorclearvolumedepthout", &DoorGroup::getDoorClearVolumeDepthOut,
          &DoorGroup::setDoorClearVolumeDepthOut);
    visit("doorclearvolumeheighttop", &DoorGroup::getDoorClearVolumeHeightTop,
          &DoorGroup::setDoorClearVolumeHeightTop);
    visit("doorclearvolumeheightbottom", &DoorGroup::getDoorClearVolumeHeightBottom,
          &DoorGroup::setDoorClearVolumeHeightBottom);
  }
};

template <>
struct Accessors<HallSensorGroup> {
  static void forEach(auto&& visit) {
    visit("hallsensorenable", &HallSensorGroup::getHallSensorEnable, &HallSensorGroup::setHallSensorEnable);
    visit("hallsensorpolarity", &HallSensorGroup::getHallSensorPolarity,
          &HallSensorGroup::setHallSensorPolarity);
    // The literal has funktion where the methods have Function. The literal must keep its
    // spelling, because a lookup by name works on the characters given and knows nothing of the
    // methods paired with them.
    visit("hallsensorfunktion", &HallSensorGroup::getHallSensorFunction,
          &HallSensorGroup::setHallSensorFunction);
    visit("hallsensordebouncetime", &HallSensorGroup::getHallSensorDebounceTime,
          &HallSensorGroup::setHallSensorDebounceTime);
  }
};

// As with FunctionAreaGroup, just the count fits this table, since the assignment accessors take
// an index: setAssignmentFaIndex(15, 3) writes assignment16faindex.
template <>
struct Accessors<FunctionAreaDoorGroup> {
  static void forEach(auto&& visit) {
    // The name spells out functionarea while the methods use Fa. Writing 0 reads back as 1, so a
    // callable that writes and then compares has to choose a value the group accepts, such as 16.
    visit("functionareadoorcount", &FunctionAreaDoorGroup::getFaDoorCount,
          &FunctionAreaDoorGroup::setFaDoorCount);
  }
};

// A value written through these rows does not have to come back from the getter. integrationtime
// reads 128 after a write of 0, pictureperiod reads 5 after 3, and ks keeps 0.2 when given 20.5. A
// callable that writes the same number to each row cannot expect to read it everywhere.
template <>
struct Accessors<FpgaPictureGroup> {
  static void forEach(auto&& visit) {
    visit("frequency", &FpgaPictureGroup::getFrequency, &FpgaPictureGroup::setFrequency);
    // A write to offset takes effect only after unlockImmanentData() has been called on the
    // configuration; without it, setOffset(10) leaves 180 in place. A callable that expects a
    // change in this row has to unlock first.
    visit("offset", &FpgaPictureGroup::getOffset, &FpgaPictureGroup::setOffset);
    visit("illumination", &FpgaPictureGroup::getIlluminationControl,
          &FpgaPictureGroup::setIlluminationControl);
    visit("threshold", &FpgaPictureGroup::getThreshold, &FpgaPictureGroup::setThreshold);
    visit("saturation", &FpgaPictureGroup::getSaturation, &FpgaPictureGroup::setSaturation);
    visit("integrationtime", &FpgaPictureGroup::getIntegrationTime, &FpgaPictureGroup::setIntegrationTime);
    // This pair uses the same Frequency type as the frequency row, so exchanging the pointers of
    // the two would go unnoticed by the type system. The values are independent: setting the
    // upload frequency to Frequency(4) leaves the other at Frequency(1).
    visit("uploadfrequency", &FpgaPictureGroup::getUploadFrequency, &FpgaPictureGroup::setUploadFrequency);
    visit("pictureperiod", &FpgaPictureGroup::getPicturePeriod, &FpgaPictureGroup::setPicturePeriod);
    visit("maxtemp", &FpgaPictureGroup::getMaxTemperature, &FpgaPictureGroup::setMaxTemperature);
    visit("ledpermanent", &FpgaPictureGroup::getLedPermanentRunning,
          &FpgaPictureGroup::setLedPermanentRunning);
    visit("mirroring", &FpgaPictureGroup::getMirroring, &FpgaPictureGroup::setMirroring);
    visit("exposurecontrol", &FpgaPictureGroup::getExposureControl, &FpgaPictureGroup::setExposureControl);
    // The values of w, ki and ks are compared in single precision. The default of ki equals 0.6f,
    // which is not the same number as the double 0.6, so an expected value for such a row needs
    // the f suffix or a conversion to float.
    visit("w", &FpgaPictureGroup::getW, &FpgaPictureGroup::setW);
    visit("kp", &FpgaPictureGroup::getKp, &FpgaPictureGroup::setKp);
    visit("ki", &FpgaPictureGroup::getKi, &FpgaPictureGroup::setKi);
    visit("kd", &FpgaPictureGroup::getKd, &FpgaPictureGroup::setKd);
    visit("ks", &FpgaPictureGroup::getKs, &FpgaPictureGroup::setKs);
    visit("maxsatpix", &FpgaPictureGroup::getMaxSatPix, &FpgaPictureGroup::setMaxSatPix);
    visit("kwdec", &FpgaPictureGroup::getKwdec, &FpgaPictureGroup::setKwdec);
    visit("kwinc", &FpgaPictureGroup::getKwinc, &FpgaPictureGroup::setKwinc);
    visit("minexpv", &FpgaPictureGroup::getMinexpv, &FpgaPictureGroup::setMinexpv);
    visit("maxexpv", &FpgaPictureGroup::getMaxexpv, &FpgaPictureGroup::setMaxexpv);
    // The r2 ending names a second parameter beside a plain one: minexpv, maxexpv,
    // temperaturecoefficient and hdrfactor each have such a partner. Each partner has its own
    // accessors, so writing one row does not cover the other.
    visit("minexpvr2", &FpgaPictureGroup::getMinexpvR2, &FpgaPictureGroup::setMinexpvR2);
    visit("maxexpvr2", &FpgaPictureGroup::getMaxexpvR2, &FpgaPictureGroup::setMaxexpvR2);
    visit("offsettemperature", &FpgaPictureGroup::getOffsetTemperature,
          &FpgaPictureGroup::setOffsetTemperature);
    visit("temperaturecoefficient", &FpgaPictureGroup::getTemperatureCoefficient,
          &FpgaPictureGroup::setTemperatureCoefficient);
    visit("temperaturecoefficientr2", &FpgaPictureGroup::getTemperatureCoefficientR2,
          &FpgaPictureGroup::setTemperatureCoefficientR2);
    visit("hdrmode", &FpgaPictureGroup::getHdrMode, &FpgaPictureGroup::setHdrMode);
    visit("hdrfactor", &FpgaPictureGroup::getHdrFactor, &FpgaPictureGroup::setHdrFactor);
    visit("hdrfactorr2", &FpgaPictureGroup::getHdrFactorR2, &FpgaPictureGroup::setHdrFactorR2);
  }
};

// obstacledetection goes with the methods that end in Enable, and it is also the start of
// obstacledetectiontype, so the two must be told apart by the full name.
template <>
struct Accessors<ImageGroup> {
  static void forEach(auto&& visit) {
    visit("obstacledetection", &ImageGroup::getObstacleDetectionEnable,
          &ImageGroup::setObstacleDetectionEnable);
    visit("obstacledetectiontype", &ImageGroup::getObstacleDetectionType,
          &ImageGroup::setObstacleDetectionType);
    visit("obstaclebitmap", &ImageGroup::getObstacleBitmap, &ImageGroup::setObstacleBitmap);
  }
};

template <>
struct Accessors<LoggerGroup> {
  static void forEach(auto&& visit) {
    visit("consolethreshold", &LoggerGroup::getConsoleThreshold, &LoggerGroup::setConsoleThreshold);
    visit("flashthreshold", &LoggerGroup::getFlashThreshold, &LoggerGroup::setFlashThreshold);
    // The methods are called CategoryCount as in CountingGroup, but the literal is
    // loggcategorycount here and categorycount there. A row copied between the two tables needs
    // its literal changed as well as its class.
    visit("loggcategorycount", &LoggerGroup::getCategoryCount, &LoggerGroup::setCategoryCount);
  }
};

// forEach returns without calling visit, so checks placed in the callable do not run for this
// group. The specialization still has to exist, because generic code that calls forEach for
// ReservedGroup would not compile with the primary template alone.
template <>
struct Accessors<ReservedGroup> {
  static void forEach(auto&& visit) {
  }
};

} // namespace zent::configuration::expected
