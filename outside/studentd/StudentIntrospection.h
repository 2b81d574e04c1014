// The daemon's two interfaces as D-Bus introspection data. The library calls the first; the
// control tool the second (root only).
#pragma once

namespace StudentDaemon {

// Describes the daemon's two D-Bus interfaces as introspection XML: the student interface, and the
// control interface. The method names and argument types of the student interface must match what
// HandleStudentCall dispatches on and what its handlers unpack with g_variant_get; for example,
// "(&s&s)" for VerifyUserPassword. Replies are out arguments. The callbacks that programs receive
// are signals sent to their registered paths, and they are not declared here. HandleStudentCall
// passes any name it does not match to SaveGuarded. So a student method added here without its own
// branch there is treated as a guarded setting, and it must take exactly one string argument.
constexpr const char* STUDENT_INTROSPECTION = R"XML(
<node>
  <interface name="net.qelvane.QEL.Student">
    <method name="Register"><arg direction="in" type="o" name="callback_path"/><arg direction="out" type="i" name="result"/></method>
    <method name="Unregister"><arg direction="in" type="o" name="callback_path"/><arg direction="out" type="i" name="result"/></method>
    <method name="SearchTeacher"><arg direction="out" type="i" name="result"/></method>
    <method name="ConnectTeacher"><arg direction="in" type="s" name="teacher"/><arg direction="out" type="i" name="result"/></method>
    <method name="GetConnectedTeacher"><arg direction="out" type="s" name="teacher"/><arg direction="out" type="i" name="status"/></method>
    <method name="GetLockStatus"><arg direction="out" type="b" name="locked"/></method>
    <method name="DisconnectStudent"><arg direction="out" type="i" name="result"/></method>
    <method name="PostMessage"><arg direction="in" type="i" name="code"/><arg direction="in" type="s" name="text"/><arg direction="out" type="i" name="result"/></method>
    <method name="SaveStudentInfo"><arg direction="in" type="s" name="xml"/><arg direction="out" type="i" name="result"/></method>
    <method name="SaveLocalTabNavPolicy"><arg direction="in" type="s" name="xml"/><arg direction="out" type="i" name="result"/></method>
    <method name="SaveLocalSchedulePolicy"><arg direction="in" type="s" name="xml"/><arg direction="out" type="i" name="result"/></method>
    <method name="HardWareControl"><arg direction="in" type="s" name="xml"/><arg direction="out" type="i" name="result"/></method>
    <method name="SaveFavorite"><arg direction="in" type="s" name="xml"/><arg direction="out" type="i" name="result"/></method>
    <method name="SaveTheme"><arg direction="in" type="s" name="xml"/><arg direction="out" type="i" name="result"/></method>
    <method name="VerifyUserPassword"><arg direction="in" type="s" name="user"/><arg direction="in" type="s" name="password"/><arg direction="out" type="i" name="result"/></method>
  </interface>
  <interface name="net.qelvane.QEL.StudentControl">
    <method name="SetLockStatus"><arg direction="in" type="b" name="locked"/><arg direction="out" type="i" name="result"/></method>
    <method name="EmitLockStatusChanged"><arg direction="in" type="b" name="locked"/><arg direction="out" type="i" name="result"/></method>
    <method name="EmitTabNavPolicyChanged"><arg direction="out" type="i" name="result"/></method>
    <method name="EmitSchedulePolicyChanged"><arg direction="out" type="i" name="result"/></method>
    <method name="EmitTeacherStatusChanged"><arg direction="in" type="s" name="teacher"/><arg direction="in" type="i" name="status"/><arg direction="out" type="i" name="result"/></method>
    <method name="EmitConnectTeacherCallBack"><arg direction="in" type="s" name="teacher"/><arg direction="in" type="i" name="status"/><arg direction="out" type="i" name="result"/></method>
    <method name="EmitSearchTeacherCallBack"><arg direction="in" type="as" name="teachers"/><arg direction="out" type="i" name="result"/></method>
    <method name="EmitSearchLocalProgramCallBack"><arg direction="in" type="s" name="programs_xml"/><arg direction="out" type="i" name="result"/></method>
    <method name="EmitMessage"><arg direction="in" type="i" name="code"/><arg direction="in" type="s" name="text"/><arg direction="out" type="i" name="result"/></method>
    <method name="SetTeacherList"><arg direction="in" type="s" name="xml"/><arg direction="out" type="i" name="result"/></method>
    <method name="ListClients"><arg direction="out" type="a(so)" name="clients"/></method>
  </interface>
</node>
)XML";

}  // namespace StudentDaemon
