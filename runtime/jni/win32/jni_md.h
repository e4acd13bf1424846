/* The platform half of jni.h for the Windows builds (Debian's JDK has only
 * its own platform's): the calling convention and integer types of a
 * Windows runtime. JNICALL is __stdcall, as a 32-bit runtime calls every
 * JNI function. JNIEXPORT adds no dllexport: that would export a 32-bit
 * function under its decorated name (JNI_OnLoad@8), which a runtime never
 * looks up; the module's definition file exports the plain name instead. */
#ifndef _JAVASOFT_JNI_MD_H_
#define _JAVASOFT_JNI_MD_H_

#define JNIEXPORT
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
