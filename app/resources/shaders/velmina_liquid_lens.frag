#version 330 core
// The liquid lens for a GPU renderer. It must match LiquidLens::shade on the
// CPU (app/ui/glass/liquid_lens.cpp) within a small tolerance; the CPU form
// is the reference. Positions are physical scene pixels.

uniform vec2 uInputSize;
uniform sampler2D uBackdrop;
uniform vec2 uOrigin;
uniform vec2 uExtent;
uniform vec4 uRadii;       // top-left, top-right, bottom-right, bottom-left
uniform vec4 uOptics;      // bevel, refraction, size factor, strength
uniform vec3 uMaterial;    // dark, maximum beauty, circle
uniform vec4 uTint;
uniform vec3 uInteraction; // pointer x, y, light
uniform vec4 uFallback;    // not read here

out vec4 fragColor;

vec4 readBackdrop(vec2 p) {
    vec2 uv = clamp(p / uInputSize, 0.5 / uInputSize, 1.0 - 0.5 / uInputSize);
    // The scene's rows run top to bottom; the texture's bottom to top.
    vec4 c = texture(uBackdrop, vec2(uv.x, 1.0 - uv.y));
    return vec4(c.rgb / max(c.a, 0.0001), c.a);
}

float lum(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

void main() {
    vec2 p = vec2(gl_FragCoord.x, uInputSize.y - gl_FragCoord.y);
    vec2 half_ = max(uExtent * 0.5, vec2(0.5));
    vec2 q = p - uOrigin - half_;
    float localRadius = min(half_.x, half_.y);
    float dist;
    vec2 normal;
    bool circle = uMaterial.z > 0.5;
    if (circle) {
        dist = (length(q / half_) - 1.0) * min(half_.x, half_.y);
        vec2 n = q / (half_ * half_);
        normal = n / max(length(n), 0.0001);
    } else {
        float r = q.y < 0.0 ? (q.x < 0.0 ? uRadii.x : uRadii.y) : (q.x < 0.0 ? uRadii.w : uRadii.z);
        localRadius = r;
        vec2 d = abs(q) - half_ + r;
        vec2 corner = max(d, 0.0);
        float cl = length(corner);
        dist = cl + min(max(d.x, d.y), 0.0) - r;
        vec2 dir = cl > 0.0001 ? corner / cl : (d.x > d.y ? vec2(1.0, 0.0) : vec2(0.0, 1.0));
        normal = vec2(q.x < 0.0 ? -dir.x : dir.x, q.y < 0.0 ? -dir.y : dir.y);
    }
    if (dist > 0.0) {
        vec4 c = readBackdrop(p);
        fragColor = vec4(c.rgb * c.a, c.a);
        return;
    }
    float light = uInteraction.z;
    vec2 pointer = uInteraction.xy;
    float depth = max(-dist, 0.0);
    float bevel = max(uOptics.x, 0.5);
    float t = clamp(depth / bevel, 0.0, 1.0);
    float neutral = uTint.a < 0.001 ? 1.0 : 0.0;
    vec2 bevelBend = -normal * 6.75 * t * (1.0 - t) * (1.0 - t) * uOptics.y * (1.0 + 0.06 * light) * uOptics.w;
    float radiiSum = uRadii.x + uRadii.y + uRadii.z + uRadii.w;
    float contour = (!circle && radiiSum < 0.5) ? 1.6 * bevel : localRadius;
    float crownWidth = max(min(0.95 * contour, 3.0 * bevel), 0.5);
    float c = clamp(1.0 - depth / crownWidth, 0.0, 1.0);
    float crownHeight = sqrt(max(1.0 - c * c, 0.0025));
    float slope = 0.72 * c / crownHeight;
    vec3 n = normalize(vec3(normal * slope, 1.0));
    vec3 ray = refract(vec3(0.0, 0.0, -1.0), n, 0.6993007);
    vec2 dropBend = ray.xy / max(-ray.z, 0.1) * (0.32 + 0.68 * crownHeight) * uOptics.y
        * (uMaterial.y > 0.5 ? 2.25 : 1.75) * (1.0 + 0.08 * light) * uOptics.w;
    vec2 bend = mix(bevelBend, dropBend, neutral);
    vec4 src = readBackdrop(p + bend);
    float alpha = src.a;

    vec2 centre = uOrigin + half_;
    vec3 env = readBackdrop(centre).rgb;
    if (uMaterial.y > 0.5) {
        vec2 o = 0.52 * half_;
        env = (2.0 * env + readBackdrop(centre + o).rgb + readBackdrop(centre + vec2(-o.x, o.y)).rgb
               + readBackdrop(centre + vec2(o.x, -o.y)).rgb + readBackdrop(centre - o).rgb) / 6.0;
    }
    float sL = lum(src.rgb);
    vec3 sC = src.rgb - sL;
    vec3 eC = env - lum(env);
    vec3 plain = clamp(sL + 1.12 * sC + 0.035 * eC, 0.0, 1.0);
    vec3 readable = clamp(sL + 1.18 * sC + 0.06 * eC, 0.0, 1.0);
    float labelL = uMaterial.x > 0.5 ? min(sL, 0.34) : max(sL, 0.59);
    float adjusted = clamp(3.0 * abs(labelL - sL), 0.0, 1.0);
    vec3 labelGlass = clamp(labelL + sC * mix(1.18, 0.72, adjusted) + 0.06 * eC, 0.0, 1.0);
    readable = mix(readable, labelGlass, smoothstep(0.3 * bevel, 1.55 * bevel, depth));
    vec3 colour = mix(plain, readable, neutral);

    float curved = uOptics.y >= 0.001 ? 1.0 : 0.0;
    float rim = exp(-depth / max(0.8 * bevel, 0.5)) * curved;
    vec2 lightDir = normalize(vec2(-0.6508, -0.7593) + pointer * light * 0.16);
    float top = max(dot(normal, lightDir), 0.0);
    float topLight = top * top;
    float s = uOptics.z;
    float reflection = rim * topLight * (uMaterial.y > 0.5 ? 0.22 + 0.08 * s : 0.14 + 0.04 * s);
    float neutralReflection = exp(-depth / max(0.18 * bevel, 0.5)) * (0.025 + 0.14 * topLight) * curved;
    float refl = mix(reflection, neutralReflection, neutral);
    vec3 reflected = clamp(0.96 + 0.32 * eC, 0.78, 1.0);
    colour += (1.0 - colour) * reflected * refl;

    vec2 contact = uOrigin + uExtent * (pointer * 0.5 + 0.5);
    float g = length((p - contact) / max(1.4 * min(uExtent.x, uExtent.y), 1.0));
    colour += (1.0 - colour) * exp(-3.0 * g * g) * light * 0.1;

    colour = mix(src.rgb, colour, clamp(uOptics.w, 0.0, 1.0));
    fragColor = vec4(clamp(colour, 0.0, 1.0) * alpha, alpha);
}
